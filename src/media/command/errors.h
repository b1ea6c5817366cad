#pragma once

#include "util/error.h"

namespace media::command {

// The probe says the file cannot be played; no metadata is fetched for it.
inline constexpr util::ErrorId kErrMediaFileNotPlayable{"media file is not playable"};

}  // namespace media::command
