#pragma once

#include "http/context.h"

namespace http::middleware {

// Answers 500 with an empty body when a later handler throws, and writes the
// failure with the request to standard error; the process goes on.
HandlerFunc Recovery();

}  // namespace http::middleware
