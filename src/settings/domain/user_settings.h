#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/timefmt.h"

namespace settings::domain {

// One user's settings, a row of "user_settings" (at most one per user).
struct UserSettings {
  uint64_t ID = 0;
  std::optional<util::SysTime> CreatedAt;
  std::optional<util::SysTime> UpdatedAt;
  std::string UserID;
  std::string TMDBLanguage;
};

inline constexpr util::ErrorId kErrTMDBLanguageRequired{"tmdbLanguage is required"};
inline constexpr util::ErrorId kErrTMDBLanguageInvalid{
    "tmdbLanguage must be a language tag of at most 35 ASCII letters, digits and \"-\""};

// "zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR": offered to clients; stored
// values are not checked against it.
const std::vector<std::string>& SupportedTMDBLanguages();
// A language tag: 1 to 35 ASCII letters, digits and "-".
bool IsLanguageTag(std::string_view language);
// Trimmed; "zh-CN" when that leaves nothing.
std::string NormalizeTMDBLanguage(std::string_view language);
// The language of users without a row: the configured TMDB language.
std::string DefaultTMDBLanguage();

}  // namespace settings::domain
