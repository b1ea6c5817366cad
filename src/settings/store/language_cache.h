#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace settings::store {

// The process-wide cache of users' TMDB languages: entries live 60 s and are
// replaced whole. Keys are trimmed user ids; a blank id is never cached.
class LanguageCache {
 public:
  static LanguageCache& Instance();

  std::optional<std::string> Load(std::string_view uid);
  void Store(std::string_view uid, std::string_view language);
  // Serialises one user's read-or-write of the table with its cache update,
  // so that an older value cannot overwrite a newer one in the cache.
  std::mutex& UserLock(std::string_view uid);
};

}  // namespace settings::store
