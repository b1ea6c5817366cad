#pragma once

#include "util/error.h"

namespace media::command {

// What a failed catalogue operation ran into: a fault of the file it
// worked on, or an outage that no file is to blame for.
enum class FailureKind {
  kFile,      // the file itself: not playable, unknown to TMDB, unreadable
  kDatabase,  // the catalogue's database could not be reached or could not
              // serve: a lost connection, a statement timeout, a read-only
              // server, a full disk, a conflict with other sessions
  kService,   // TMDB could not be reached, could not serve or refused: see
              // mediameta::tmdb::IsServiceFault
};

FailureKind FailureKindOf(const util::Error& error);

}  // namespace media::command
