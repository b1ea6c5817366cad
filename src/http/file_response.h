#pragma once

#include <string>

#include "http/context.h"
#include "util/error.h"
#include "util/unique_fd.h"

namespace http {

// Answers with the open regular file `file`: Last-Modified from its
// modification time, 304 with no body when If-Modified-Since is not older
// than that, and a single byte range (206 with Content-Range, or 416 when it
// starts past the end; other Range forms get the whole file). The body is
// read from the descriptor while the client takes it, so the file may lose
// its name meanwhile. Fails without answering when the file cannot be used.
util::Status File(Context& c, util::UniqueFd file, const std::string& content_type);

}  // namespace http
