#pragma once

#include "media/domain/library_lookup.h"
#include "settings/command/library_refresh.h"
#include "util/error.h"

namespace medialib::domain {

// Fixed error values of the library side, recognised by identity through
// wrapping.
inline constexpr util::ErrorId kErrPathRequired{"path is required"};
inline constexpr util::ErrorId kErrPathNotDirectory{"path is not a directory"};
// A library path that the rules refuse (the home itself, the path of
// another library or one inside or around it), with a message of its own.
inline constexpr util::ErrorId kErrLibraryPathRefused{"library path refused"};
// The identity the catalogue's library lists answer for an unknown library.
inline constexpr const util::ErrorId& kErrLibraryNotFound = media::domain::kErrLibraryNotFound;
inline constexpr util::ErrorId kErrLibraryRunnerNotFound{"library runner not found"};
inline constexpr util::ErrorId kErrLibraryDisabled{"library is disabled"};
inline constexpr util::ErrorId kErrLibraryPathUpdateNotSupported{"library path update is not supported"};
// A pass of the library did not end in time for a change that waits for it.
inline constexpr util::ErrorId kErrLibraryBusy{"library is busy"};
// The same identity the settings change ignores when a user has no library.
inline constexpr const util::ErrorId& kErrNoScannableLibraries = settings::command::kErrNoScannableLibraries;

}  // namespace medialib::domain
