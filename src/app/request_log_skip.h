#pragma once

#include "http/context.h"

namespace app {

// The request log leaves out poster answers "not modified": the front end
// asks for many images at once.
inline bool shouldSkipRequestLog(const http::Context& c) { return c.Path() == "/media/image" && c.Status() == 304; }

}  // namespace app
