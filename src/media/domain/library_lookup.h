#pragma once

#include <cstdint>
#include <string>

#include "util/error.h"

namespace media::domain {

// The library side's error for a library the user does not have.
inline constexpr util::ErrorId kErrLibraryNotFound{"library not found"};

// Finds the folder of one of a user's media libraries for lists scoped to a
// library. The library side implements it and is wired in at start-up.
class LibraryPathLookup {
 public:
  virtual ~LibraryPathLookup() = default;
  // The library's folder path; the library side's not-found error when the
  // user has no library of that id.
  virtual util::Result<std::string> GetLibraryPathByIDAndUserID(uint64_t library_id, const std::string& user_id) = 0;
};

}  // namespace media::domain
