// Fuzzes the binding of a JSON request body and of a query string. The
// first line is the query string, the rest the body.
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "http/binding.h"
#include "http/context.h"

namespace {

struct Fields {
  std::string name;
  std::optional<std::string> note;
  int64_t count = 0;
  int page = 1;
  uint64_t id = 0;
  bool flag = false;
  std::vector<std::string> tags;
  std::vector<uint64_t> ids;
};

void Bind(http::Binder binder) {
  Fields f;
  binder.Required("name", &f.name)
      .Optional("note", &f.note)
      .Optional("count", &f.count)
      .Optional("page", &f.page)
      .Optional("id", &f.id)
      .Optional("flag", &f.flag)
      .Optional("tags", &f.tags)
      .Optional("ids", &f.ids)
      .OneOf("note", f.note.value_or(""), {"a", "b"});
  util::Status status = binder.Status();
  if (!status) {
    FUZZ_CHECK(status.error().Is(util::kErrInvalidRequest));
    FUZZ_CHECK(!status.error().message().empty());
    return;
  }
  FUZZ_CHECK(!f.name.empty());
  FUZZ_CHECK(f.name.find('\0') == std::string::npos);
  FUZZ_CHECK(!f.note || *f.note == "" || *f.note == "a" || *f.note == "b");
  for (const auto& tag : f.tags) FUZZ_CHECK(tag.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fields = fuzz::SplitFields(fuzz::AsText(data, size), 2);
  httplib::Request req;
  req.method = "POST";
  req.path = "/";
  req.remote_addr = "127.0.0.1";
  httplib::detail::parse_query_text(std::string(fields[0]), req.params);
  req.body = std::string(fields[1]);
  http::HandlersChain chain;
  http::Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  Bind(http::Binder::Query(c));
  Bind(http::Binder::JSONBody(c));
  return 0;
}
