#pragma once

#include <string>

namespace runtime::servicemanager {

enum class ServiceScope : int { kGlobal = 0, kUser = 1, kUserDevice = 2 };

// Names one managed service: a service name, scoped to nobody, a user, or a
// user's device.
struct ServiceKey {
  std::string Name;
  std::string UserID;
  std::string DeviceID;
  ServiceScope Scope = ServiceScope::kGlobal;

  // "media" (global), "media:42" (user), "media:42:d1" (user and device).
  std::string String() const;

  bool operator==(const ServiceKey&) const = default;
  auto operator<=>(const ServiceKey&) const = default;
};

}  // namespace runtime::servicemanager
