#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "settings/command/library_refresh.h"
#include "settings/domain/user_settings.h"
#include "settings/store/store.h"
#include "util/error.h"

namespace settings::command {

struct UpdateResult {
  domain::UserSettings Stored;
  std::string Previous;
};

// True when the two languages differ after normalising (case-sensitive).
bool shouldTriggerTMDBLanguageRefresh(std::string_view previous, std::string_view next);

// Changes of a user's settings. A changed TMDB language asks the user's
// libraries for a language refresh.
class Service {
 public:
  Service(std::shared_ptr<store::Store> store, std::shared_ptr<LibraryLanguageRefreshTrigger> trigger)
      : store_(std::move(store)), trigger_(std::move(trigger)) {}

  // kErrTMDBLanguageRequired for a blank language, kErrTMDBLanguageInvalid
  // for anything but a language tag; nothing is stored then. A refused refresh is
  // returned after the new language was stored.
  util::Result<UpdateResult> UpdateTMDBLanguage(std::string_view uid, std::string_view language);

 private:
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<LibraryLanguageRefreshTrigger> trigger_;
};

}  // namespace settings::command
