#pragma once

#include <cstdint>

#include "util/error.h"

namespace media::command {

// How far a catalogue write that works in batches got: the rows done, and
// the error that stopped it (none when it finished).
struct BatchedCount {
  int64_t Count = 0;
  util::Status Status;
};

}  // namespace media::command
