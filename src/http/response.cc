/*
 * Builds the JSON answers of handlers. The failure helpers all end in Error, which gives the same
 * status to the answer and to the envelope's code.
 */
#include "http/response.h"

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace http {

void to_json(util::Json& j, const Response& r) {
  j = util::Json::object();
  j["code"] = r.Code;
  j["message"] = r.Message;
  // Unset Data leaves the key out; Data set to a JSON null still writes "data": null.
  if (r.Data) j["data"] = *r.Data;
  if (!r.Error.empty()) j["error"] = r.Error;
}

// An unset key and an empty value look alike to callers, so a caller that needs a user must test
// for empty, as OperatorOnly does.
std::string GetUserID(const Context& c) { return c.Get("uid").value_or(""); }

void Success(Context& c) { c.JSON(200, Response{200, "Success", std::nullopt, ""}); }

void SuccessWithDefault(Context& c) { Success(c); }

void SuccessWithData(Context& c, const util::Json& value) { c.JSON(200, value); }

void Error(Context& c, int status, const std::string& text) {
  c.JSON(status, Response{status, "", std::nullopt, text});
}

void NotFound(Context& c, const std::string& text) { Error(c, 404, text); }

void BadRequestWithError(Context& c, const std::string& text, const util::Error& error) {
  Error(c, 400, text + ": " + error.message());
}

void ValidationErrorWithError(Context& c, const util::Error& error) {
  BadRequestWithError(c, "invalid request", error);
}

void InternalServerErrorWithError(Context& c, const util::Error& error) {
  logging::eventlog::Error(logging::GetInstance(), "接口内部错误", {"错误: " + error.message()});
  Error(c, 500, error.message());
}

}  // namespace http
