/*
 * Gets the "media" logger with a prefix list that starts with the user id, followed by the names
 * in the given order.
 */
#include "media/domain/logger.h"

#include "logging/logger_manager.h"

namespace media::domain {

logging::Entry GetLogger(const std::string& user_id, const std::vector<std::string>& names) {
  std::vector<std::string> prefixes{user_id};
  prefixes.insert(prefixes.end(), names.begin(), names.end());
  return logging::LoggerManager::GetInstance().GetLogger("media", std::move(prefixes));
}

}  // namespace media::domain
