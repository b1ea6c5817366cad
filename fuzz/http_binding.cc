// Fuzzes the binding of a JSON request body, of a query string and of path
// parameters. The first line is the query string, whose pairs are also the
// path parameters; the rest is the body, which is bound as it is and again
// with a NUL or more data after it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "http/binding.h"
#include "http/context.h"
#include "http/request.h"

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

void CheckText(const std::string& text) {
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  FUZZ_CHECK_UTF8(text);
}

// True when the fields bound.
bool Bind(http::Binder binder) {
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
    return false;
  }
  FUZZ_CHECK(!f.name.empty());
  CheckText(f.name);
  FUZZ_CHECK(!f.note || *f.note == "" || *f.note == "a" || *f.note == "b");
  for (const auto& tag : f.tags) CheckText(tag);
  return true;
}

bool BindBody(http::Request& req, const std::string& body) {
  req.body = body;
  http::HandlersChain chain;
  http::Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  return Bind(http::Binder::JSONBody(c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fields = fuzz::SplitFields(fuzz::AsText(data, size), 2);
  http::Request req;
  req.method = "POST";
  req.path = "/";
  req.remote_addr = "127.0.0.1";
  req.params = http::ParseQuery(fields[0]);
  std::map<std::string, std::string> path(req.params.begin(), req.params.end());
  http::HandlersChain chain;
  http::Context c(req, &chain, path, "127.0.0.1", util::Context::Background());
  Bind(http::Binder::Query(c));
  Bind(http::Binder::Path(c));

  const std::string body(fields[1]);
  if (!BindBody(req, body)) return 0;
  // A body that binds is one whole JSON object: nothing may follow it.
  FUZZ_CHECK(body.find('\0') == std::string::npos);
  for (const std::string& after : {std::string(1, '\0'), std::string("\0x", 2), std::string(" x"), body}) {
    FUZZ_CHECK(!BindBody(req, body + after));
  }
  return 0;
}
