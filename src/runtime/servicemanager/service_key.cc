/*
 * Builds a key's text from the parts its scope uses; a global key ignores any UserID or DeviceID.
 */
#include "runtime/servicemanager/service_key.h"

namespace runtime::servicemanager {

std::string ServiceKey::String() const {
  switch (Scope) {
    case ServiceScope::kGlobal:
      return Name;
    case ServiceScope::kUser:
      return Name + ":" + UserID;
    case ServiceScope::kUserDevice:
      return Name + ":" + UserID + ":" + DeviceID;
  }
  return Name;
}

}  // namespace runtime::servicemanager
