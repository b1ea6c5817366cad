/*
 * Reaches a user's library service through GetUserMediaLibraryManager, either to start a language
 * refresh of all the user's libraries or just to bring the service up.
 */
#include "medialib/language_refresh_trigger.h"

#include "logging/eventlog.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/logger.h"
#include "medialib/user_media_library_manager.h"
#include "util/text.h"

namespace medialib {

util::Status ServiceManagerLibraryLanguageRefreshTrigger::TriggerLibraryLanguageRefresh(const std::string& uid) {
  if (util::TrimSpace(uid).empty()) return util::Ok();
  auto manager = GetUserMediaLibraryManager(*sm_, uid);
  if (!manager) return util::Fail(manager.error());
  auto triggered = (*manager)->Operator->TriggerAllLibraryLanguageRefresh();
  // A user without a scannable library has nothing to refresh, so this one error counts as
  // success; other failures go to the caller.
  if (!triggered && triggered.error().Is(domain::kErrNoScannableLibraries)) return util::Ok();
  return triggered;
}

util::Status ResumeUnfinishedLanguageRefreshes(::runtime::servicemanager::ServiceManager& sm, store::Store& store) {
  auto users = store.GetUsersWithUnfinishedLanguageRefresh();
  if (!users) return util::Fail(users.error());
  for (const std::string& uid : *users) {
    // The manager itself is not used: getting it is what creates the service.
    if (auto manager = GetUserMediaLibraryManager(sm, uid); !manager) {
      logging::eventlog::Warn(domain::GetLogger(uid), "恢复语言刷新任务失败", {"错误: " + manager.error().message()});
    }
  }
  return util::Ok();
}

}  // namespace medialib
