#pragma once

#include <memory>
#include <string>

#include "medialib/store/store.h"
#include "runtime/servicemanager/service_manager.h"
#include "settings/command/library_refresh.h"

namespace medialib {

// The settings side's language refresh, reaching the user's libraries
// through the user's "medialib" service (created when it does not exist).
class ServiceManagerLibraryLanguageRefreshTrigger : public settings::command::LibraryLanguageRefreshTrigger {
 public:
  explicit ServiceManagerLibraryLanguageRefreshTrigger(std::shared_ptr<::runtime::servicemanager::ServiceManager> sm)
      : sm_(std::move(sm)) {}

  // A blank user id and a user without an enabled library are no error.
  util::Status TriggerLibraryLanguageRefresh(const std::string& uid) override;

 private:
  std::shared_ptr<::runtime::servicemanager::ServiceManager> sm_;
};

// At the start of the process: creates the "medialib" service of every user
// with a language refresh that did not end, which resumes it. A user whose
// service fails is logged and left to the next request.
util::Status ResumeUnfinishedLanguageRefreshes(::runtime::servicemanager::ServiceManager& sm, store::Store& store);

}  // namespace medialib
