#pragma once

#include <optional>
#include <string>

#include "http/context.h"
#include "util/error.h"
#include "util/json.h"
#include "util/json_record.h"

namespace http {

// The answer envelope of commands without a result and of every failure.
struct Response {
  int Code = 0;
  std::string Message;
  std::optional<util::Json> Data;  // written only when set
  std::string Error;               // written only when not empty
};
void to_json(util::Json& j, const Response& r);

// The value of the request key "uid"; empty when it is not set.
std::string GetUserID(const Context& c);

void Success(Context& c);
void SuccessWithDefault(Context& c);
// The value itself as the body, no envelope.
void SuccessWithData(Context& c, const util::Json& value);
// The same for a record with a WriteJson of its own: written as text, with
// no tree between. `reserve` is a guess of its size.
template <typename T>
void SuccessWithWritten(Context& c, const T& value, size_t reserve = 0) {
  c.JSONText(200, util::WriteJsonText(value, reserve));
}
void Error(Context& c, int status, const std::string& text);
void NotFound(Context& c, const std::string& text);
// 400 with "<text>: <error>".
void BadRequestWithError(Context& c, const std::string& text, const util::Error& error);
// 400 with "invalid request: <error>".
void ValidationErrorWithError(Context& c, const util::Error& error);
// Logs the framed "接口内部错误" and answers 500 with the error's text.
void InternalServerErrorWithError(Context& c, const util::Error& error);

}  // namespace http
