#include "medialib/language_refresh_trigger.h"

#include "medialib/domain/errors.h"
#include "medialib/user_media_library_manager.h"
#include "util/text.h"

namespace medialib {

util::Status ServiceManagerLibraryLanguageRefreshTrigger::TriggerLibraryLanguageRefresh(const std::string& uid) {
  if (util::TrimSpace(uid).empty()) return util::Ok();
  auto manager = GetUserMediaLibraryManager(*sm_, uid);
  if (!manager) return util::Fail(manager.error());
  auto triggered = (*manager)->Operator->TriggerAllLibraryLanguageRefresh();
  if (!triggered && triggered.error().Is(domain::kErrNoScannableLibraries)) return util::Ok();
  return triggered;
}

}  // namespace medialib
