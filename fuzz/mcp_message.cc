// Fuzzes the MCP JSON-RPC handling as the HTTP transport drives it: the
// body (read whole, NUL bytes and trailing bytes refused), a batch or one
// message, each message read and answered up to the
// input check of a tool. The server carries the service's eleven tools,
// which decode their input and then stop for want of a caller (no HTTP
// request), and a test tool whose handler must decode what passed its schema.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "mcpserver/jsonrpc.h"
#include "mcpserver/record.h"
#include "mcpserver/register_tools.h"
#include "mcpserver/server.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/json.h"

namespace {

struct Binding {
  uint64_t MediaID = 0;
  std::string Title;
};
mcpserver::Record<Binding> DescribeRecord(mcpserver::TypeTag<Binding>) {
  return mcpserver::Record<Binding>().Field("mediaId", &Binding::MediaID).Field("title", &Binding::Title);
}

struct Input {
  std::string Query;
  int64_t Page = 0;
  bool Deep = false;
  std::vector<std::string> Tags;
  std::vector<Binding> Bindings;
  std::optional<uint64_t> Limit;
};
mcpserver::Record<Input> DescribeRecord(mcpserver::TypeTag<Input>) {
  return mcpserver::Record<Input>()
      .Field("query", &Input::Query)
      .Field("page", &Input::Page)
      .Field("deep", &Input::Deep)
      .OmitEmpty("tags", &Input::Tags)
      .OmitEmpty("bindings", &Input::Bindings)
      .OmitEmpty("limit", &Input::Limit);
}

struct Output {
  std::string Echo;
};
mcpserver::Record<Output> DescribeRecord(mcpserver::TypeTag<Output>) {
  return mcpserver::Record<Output>().Field("echo", &Output::Echo);
}

const mcpserver::Server& TestServer() {
  static const mcpserver::Server* server = [] {
    auto* s = new mcpserver::Server({"fuzz", "1"});
    s->AddTool({{"search", "Searches."},
                mcpserver::SchemaOf<Input>(),
                mcpserver::SchemaOf<Output>(),
                [](const mcpserver::ToolRequest& request) -> util::Result<util::Json> {
                  util::Result<Input> in = mcpserver::Decode<Input>(request.arguments);
                  FUZZ_CHECK(in.has_value());
                  return mcpserver::Encode(Output{in->Query});
                }});
    mcpserver::RegisterTools(*s, std::make_shared<runtime::servicemanager::ServiceManager>());
    return s;
  }();
  return *server;
}

void CheckAnswer(const util::Json& answer) {
  FUZZ_CHECK(answer.is_object());
  FUZZ_CHECK(answer.value("jsonrpc", "") == "2.0");
  FUZZ_CHECK(answer.contains("result") != answer.contains("error"));
  FUZZ_CHECK(answer.contains("id"));
  (void)util::DumpJson(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  util::Result<util::Json> body = util::ParseJson(text);
  // A body is one JSON value read by its length: a NUL never passes, and
  // neither do bytes after the value.
  if (text.find('\0') != std::string_view::npos) FUZZ_CHECK(!body.has_value());
  if (!body) return 0;
  FUZZ_CHECK(!util::ParseJson(std::string(text) + std::string(1, '\0')).has_value());
  FUZZ_CHECK(!util::ParseJson(std::string(text) + " x").has_value());
  util::Json items = body->is_array() ? std::move(*body) : util::Json::array({std::move(*body)});
  for (const util::Json& item : items) {
    auto message = mcpserver::jsonrpc::ParseMessage(item);
    if (!message) {
      CheckAnswer(message.error());
      continue;
    }
    std::optional<util::Json> answer = TestServer().Handle(*message, mcpserver::RequestMeta{});
    FUZZ_CHECK(answer.has_value() == (message->kind == mcpserver::jsonrpc::Message::Kind::kRequest));
    if (answer) CheckAnswer(*answer);
  }
  return 0;
}
