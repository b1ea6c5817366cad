#pragma once

#include <string_view>

namespace http::client {

// The standard reason phrase of an HTTP status ("Not Found"); "" when unknown.
std::string_view StatusText(int status);
// Whether the status says that the service cannot serve now and may later:
// 429 Too Many Requests or any 5xx.
bool IsServiceUnavailable(int status);

}  // namespace http::client
