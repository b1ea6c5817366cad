/*
 * Gets log entries from the process-wide logger manager under the library side's service name.
 */
#include "medialib/domain/logger.h"

#include "logging/logger_manager.h"
#include "medialib/domain/service_key.h"

namespace medialib::domain {

logging::Entry GetLogger(const std::string& user_id, const std::vector<std::string>& names) {
  // The user id comes first: "u1" with "library:7" and "scanner" gives three prefixes in that
  // order.
  std::vector<std::string> prefixes{user_id};
  prefixes.insert(prefixes.end(), names.begin(), names.end());
  return logging::LoggerManager::GetInstance().GetLogger(kServiceName, std::move(prefixes));
}

}  // namespace medialib::domain
