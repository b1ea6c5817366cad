#pragma once

#include <string>

#include "runtime/servicemanager/service_key.h"

namespace medialib::domain {

inline constexpr char kServiceName[] = "medialib";

// The key of a user's library service: name "medialib", the user, user
// scope. The user's library events travel under it.
::runtime::servicemanager::ServiceKey GetServiceKey(const std::string& user_id);

}  // namespace medialib::domain
