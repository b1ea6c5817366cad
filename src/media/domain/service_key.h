#pragma once

#include <string>

#include "runtime/servicemanager/service_key.h"

namespace media::domain {

// The key of a user's media service: name "media", the user, user scope.
// Item change events of the user travel under it.
runtime::servicemanager::ServiceKey GetServiceKey(const std::string& user_id);

}  // namespace media::domain
