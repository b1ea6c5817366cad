#pragma once

#include "util/error.h"

namespace media::command {

// What a failed catalogue operation ran into: a fault of the file it
// worked on, or an outage that no file is to blame for.
enum class FailureKind {
  kFile,      // the file itself: not playable, unknown to TMDB, unreadable
  kDatabase,  // the catalogue's database could not be reached
  kService,   // TMDB could not be reached or could not serve: no connection,
              // a reset, a timeout, an answer cut short, 429 or a 5xx
};

FailureKind FailureKindOf(const util::Error& error);

}  // namespace media::command
