#pragma once

#include <functional>
#include <string>
#include <utility>

#include "mcpserver/business/request_context.h"
#include "mcpserver/record.h"
#include "mcpserver/ref_id.h"
#include "mcpserver/server.h"
#include "mcpserver/tool.h"

namespace mcpserver {

// The shape of every successful tool result: the business result with a
// fresh reference id.
template <typename Out>
struct ToolOutputEnvelope {
  std::string RefID;
  Out Data;
};

template <typename Out>
Record<ToolOutputEnvelope<Out>> DescribeRecord(TypeTag<ToolOutputEnvelope<Out>>) {
  return Record<ToolOutputEnvelope<Out>>()
      .Field("ref_id", &ToolOutputEnvelope<Out>::RefID, "工具结果引用ID")
      .Field("data", &ToolOutputEnvelope<Out>::Data, "工具原始结果");
}

template <typename In, typename Out>
using BusinessFunc = std::function<util::Result<Out>(const business::RequestContext&, const In&)>;

// Registers a typed tool: its input schema comes from In, its output schema
// from the envelope over Out. Each call reads the caller's identity from its
// HTTP request, runs the business function and wraps its result; an error
// of either step is the call's error result, without an envelope.
template <typename In, typename Out>
void AddTool(Server& server, ToolInfo info, BusinessFunc<In, Out> fn) {
  Tool tool;
  tool.info = std::move(info);
  tool.input_schema = SchemaOf<In>();
  tool.output_schema = SchemaOf<ToolOutputEnvelope<Out>>();
  tool.handler = [fn = std::move(fn)](const ToolRequest& request) -> util::Result<util::Json> {
    util::Result<In> input = Decode<In>(request.arguments);
    if (!input) return util::FailWrap("invalid arguments", input.error());
    util::Result<business::RequestContext> rc = business::NewRequestContext(request.meta.context, &request);
    if (!rc) return util::Fail(rc.error());
    util::Result<Out> output = fn(*rc, *input);
    if (!output) return util::Fail(output.error());
    return Encode(ToolOutputEnvelope<Out>{NewToolRefID(), std::move(*output)});
  };
  server.AddTool(std::move(tool));
}

}  // namespace mcpserver
