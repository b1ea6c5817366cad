/*
 * Passes reads of a user's settings straight to the store, which does the caching and supplies the
 * default language for users without a row.
 */
#pragma once

#include <memory>
#include <string_view>

#include "settings/domain/user_settings.h"
#include "settings/store/store.h"

namespace settings::query {

// Reads of a user's settings.
class Service {
 public:
  explicit Service(std::shared_ptr<store::Store> store) : store_(std::move(store)) {}
  util::Result<domain::UserSettings> GetUserSettings(std::string_view uid) { return store_->GetUserSettings(uid); }

 private:
  std::shared_ptr<store::Store> store_;
};

}  // namespace settings::query
