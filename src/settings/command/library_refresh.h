#pragma once

#include <string>

#include "util/error.h"

namespace settings::command {

// The library side's answer when a user has no library to refresh; a
// settings change does not count it as a failure.
inline constexpr util::ErrorId kErrNoScannableLibraries{"no scannable libraries found"};

// Asks every enabled library of a user to fetch its TMDB texts again in the
// user's current language. Implemented by the library subsystem and wired in
// at start-up.
class LibraryLanguageRefreshTrigger {
 public:
  virtual ~LibraryLanguageRefreshTrigger() = default;
  virtual util::Status TriggerLibraryLanguageRefresh(const std::string& uid) = 0;
};

}  // namespace settings::command
