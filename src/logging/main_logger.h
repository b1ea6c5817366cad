#pragma once

#include "logging/logger.h"

namespace logging {

// The process-wide main logger. Until SetupMainLogger runs it writes plain
// lines to standard error at level info.
Entry GetInstance();
std::shared_ptr<Logger> MainLogger();

// Start-up set-up: standard output, millisecond timestamps, the caller as
// "[func:line]: ", framed messages; debug level and colours in debug mode.
void SetupMainLogger(bool debug);

}  // namespace logging
