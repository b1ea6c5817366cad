#pragma once

#include <string>
#include <vector>

#include "logging/logger.h"

namespace medialib::domain {

// The log entry of the "medialib" module logger with the user id and then
// the component's names ("runner-manager", "library:7", "scanner") as
// prefixes.
logging::Entry GetLogger(const std::string& user_id, const std::vector<std::string>& names = {});

}  // namespace medialib::domain
