/*
 * Builds the one key under which the publisher and subscriber of a user's item changes meet.
 */
#include "media/domain/service_key.h"

namespace media::domain {

runtime::servicemanager::ServiceKey GetServiceKey(const std::string& user_id) {
  return {.Name = "media", .UserID = user_id, .DeviceID = "", .Scope = runtime::servicemanager::ServiceScope::kUser};
}

}  // namespace media::domain
