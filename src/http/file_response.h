#pragma once

#include <string>

#include "http/context.h"
#include "util/error.h"

namespace http {

// Answers with the file at `path`: Last-Modified from its modification time,
// 304 with no body when If-Modified-Since is not older than that, and byte
// ranges (206, or 416 when none can be served; the server cuts the ranges
// out of the body). Fails without answering when the file cannot be read.
util::Status File(Context& c, const std::string& path, const std::string& content_type);

}  // namespace http
