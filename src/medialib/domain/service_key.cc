/*
 * Builds the key under which publisher and subscriber of a user's library events meet.
 */
#include "medialib/domain/service_key.h"

namespace medialib::domain {

::runtime::servicemanager::ServiceKey GetServiceKey(const std::string& user_id) {
  return {kServiceName, user_id, "", ::runtime::servicemanager::ServiceScope::kUser};
}

}  // namespace medialib::domain
