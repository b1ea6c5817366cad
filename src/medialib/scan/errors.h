#pragma once

#include "util/error.h"

namespace medialib::scan {

// Errors that end a whole pass while one file's items are built.
inline constexpr util::ErrorId kErrVideoMetadataTimeout{"video metadata timeout"};
inline constexpr util::ErrorId kErrVideoMetadataFetchFailed{"video metadata fetch failed"};

}  // namespace medialib::scan
