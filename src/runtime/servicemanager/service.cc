/*
 * Turns a scope into its text; the final return covers integers cast to ServiceScope outside its
 * enumerators.
 */
#include "runtime/servicemanager/service.h"

namespace runtime::servicemanager {

std::string ScopeName(ServiceScope scope) {
  switch (scope) {
    case ServiceScope::kGlobal:
      return "global";
    case ServiceScope::kUser:
      return "user";
    case ServiceScope::kUserDevice:
      return "user_device";
  }
  return "unknown";
}

}  // namespace runtime::servicemanager
