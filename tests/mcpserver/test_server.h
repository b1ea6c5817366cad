/*
 * Provides a complete MCP server on a loopback port for the transport and client tests. The
 * constructor adds three tools to a manager, registers the manager's routes with an HTTP engine
 * and then starts to serve; tests connect through port() or Client(). The small input and output
 * records describe themselves, so the tool schemas are derived from them.
 */
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "http/engine.h"
#include "http/harness.h"
#include "mcpserver/add_tool.h"
#include "mcpserver/manager.h"
#include "util/json.h"

namespace mcpserver::testing {

struct EmptyInput {};
// An empty description gives an object schema that refuses any property.
inline Record<EmptyInput> DescribeRecord(TypeTag<EmptyInput>) { return {}; }

struct NoteInput {
  std::string Note;
  // Being unsigned gives the schema a minimum of 0, so a negative count is refused before it could
  // become the length of a vector.
  uint64_t Times = 0;
};
inline Record<NoteInput> DescribeRecord(TypeTag<NoteInput>) {
  return Record<NoteInput>()
      .Field("note", &NoteInput::Note, "a note to echo")
      .Field("times", &NoteInput::Times, "how often to repeat it");
}

struct WhoAmIOutput {
  std::string UserID;
  std::string DeviceID;
  std::vector<std::string> Notes;
};
inline Record<WhoAmIOutput> DescribeRecord(TypeTag<WhoAmIOutput>) {
  return Record<WhoAmIOutput>()
      .Field("userId", &WhoAmIOutput::UserID)
      .OmitEmpty("deviceId", &WhoAmIOutput::DeviceID)
      .Field("notes", &WhoAmIOutput::Notes);
}

// The MCP frame on a loopback port with three test tools: "who_am_i"
// (echoes the caller and its note), "always_fails" (an error of the
// business function) and "bad_output" (a result its schema refuses).
class TestServer {
 public:
  explicit TestServer(TransportOptions options = {}) : manager_(std::make_unique<McpServerManager>(nullptr)) {
    AddTool<NoteInput, WhoAmIOutput>(
        *manager_->S, {"who_am_i", "Tells who the caller is."},
        [](const business::RequestContext& rc, const NoteInput& in) -> util::Result<WhoAmIOutput> {
          return WhoAmIOutput{rc.UserID, rc.DeviceID, std::vector<std::string>(in.Times, in.Note)};
        });
    AddTool<EmptyInput, WhoAmIOutput>(
        *manager_->S, {"always_fails", "Fails every time."},
        [](const business::RequestContext&, const EmptyInput&) -> util::Result<WhoAmIOutput> {
          return util::Fail("the tool failed");
        });
    // Added with a handwritten handler in place of the typed AddTool, whose result would fit the
    // schema. The handler has to supply the envelope itself and returns {"x": 1} instead.
    manager_->S->AddTool(Tool{{"bad_output", "Answers what its schema refuses."},
                              SchemaOf<EmptyInput>(),
                              SchemaOf<ToolOutputEnvelope<WhoAmIOutput>>(),
                              [](const ToolRequest&) -> util::Result<util::Json> {
                                return util::Json{{"x", 1}};
                              }});
    // Routes are registered and published before serving begins, so the first request already
    // finds the endpoint.
    manager_->Register(engine_.Group("/mcp"), std::move(options));
    engine_.Publish();
    served_ = std::make_unique<http::testing::ServedEngine>(engine_);
  }

  int port() const { return served_->port(); }
  httplib::Client Client() const { return served_->Client(); }

 private:
  http::Engine engine_;
  std::unique_ptr<McpServerManager> manager_;
  // Declared last and so destroyed first, while the engine and the manager it relies on still
  // exist.
  std::unique_ptr<http::testing::ServedEngine> served_;
};

}  // namespace mcpserver::testing
