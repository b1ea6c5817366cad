#pragma once

#include "util/error.h"

namespace media::store {

// A single-row read or an update of the store found no row.
inline constexpr util::ErrorId kErrRecordNotFound{"record not found"};

}  // namespace media::store
