#pragma once

#include <string>
#include <vector>

#include "logging/logger.h"

namespace media::domain {

// The log entry of the "media" module logger with the user id and the
// component's names as prefixes.
logging::Entry GetLogger(const std::string& user_id, const std::vector<std::string>& names = {});

}  // namespace media::domain
