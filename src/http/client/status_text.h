#pragma once

#include <string_view>

namespace http::client {

// The standard reason phrase of an HTTP status ("Not Found"); "" when unknown.
std::string_view StatusText(int status);

}  // namespace http::client
