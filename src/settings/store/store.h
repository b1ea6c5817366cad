#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "settings/domain/user_settings.h"
#include "util/error.h"

namespace settings::store {

// The "user_settings" table behind the shared 60 s language cache. Every
// catalogue manager holds one; all share the cache.
class Store {
 public:
  explicit Store(std::shared_ptr<db::Pool> db) : db_(std::move(db)) {}

  // The user's row, or for a user without one only UserID and the default
  // language. A blank id gives the default without touching table or cache.
  util::Result<domain::UserSettings> GetUserSettings(std::string_view uid);
  // Inserts or updates the user's row; a blank language stores "zh-CN".
  // The result holds only UserID and TMDBLanguage.
  util::Result<domain::UserSettings> UpdateTMDBLanguage(std::string_view uid, std::string_view language);
  // The language for metadata calls. On a failed read: the default language
  // together with the error, so that the caller can log it and go on.
  std::pair<std::string, std::optional<util::Error>> ResolveTMDBLanguage(std::string_view uid);

 private:
  std::shared_ptr<db::Pool> db_;
};

}  // namespace settings::store
