// Fuzzes the reader of POSTGRES_DSN: what it makes of a connection string
// libpq reads, means the same when read again, and keeps its meaning when
// keepalives are added.
#include <libpq-fe.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "db/dsn.h"
#include "fuzz/check.h"

namespace {

// The options libpq reads from a connection string; none when it refuses
// the string for a keyword it does not know (one of a later version).
std::optional<std::map<std::string, std::string>> LibpqOptions(const std::string& conn) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conn.c_str(), &error);
  if (options == nullptr) {
    bool unknown = error != nullptr && std::strstr(error, "invalid connection option") != nullptr;
    if (!unknown) std::fprintf(stderr, "libpq refused %s: %s\n", conn.c_str(), error ? error : "");
    PQfreemem(error);
    FUZZ_CHECK(unknown);
    return std::nullopt;
  }
  std::map<std::string, std::string> out;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val != nullptr) out[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dsn(fuzz::AsText(data, size));
  // The environment cannot hold a NUL.
  if (dsn.find('\0') != std::string::npos) return 0;
  util::Result<std::string> conn = db::ToLibpqConnString(dsn);
  if (!conn) {
    FUZZ_CHECK(conn.error().message().starts_with("invalid POSTGRES_DSN: "));
    return 0;
  }
  std::optional<std::map<std::string, std::string>> options = LibpqOptions(*conn);
  if (!options) return 0;
  FUZZ_CHECK(options->contains("connect_timeout"));
  // Read again, the string means the same.
  util::Result<std::string> again = db::ToLibpqConnString(*conn);
  FUZZ_CHECK(again);
  std::optional<std::map<std::string, std::string>> reread = LibpqOptions(*again);
  FUZZ_CHECK(reread && *reread == *options);
  // Keepalives are added to what the string says, never in its place.
  std::optional<std::map<std::string, std::string>> kept = LibpqOptions(db::WithKeepalives(*conn));
  FUZZ_CHECK(kept);
  for (const auto& [key, value] : *options) FUZZ_CHECK((*kept)[key] == value);
  FUZZ_CHECK(kept->contains("keepalives"));
  return 0;
}
