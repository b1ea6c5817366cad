#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/error.h"

namespace media::command {

// What a permanent delete did: the rows it removed for good, the files it
// removed from the disk, and the files it left at the rows' paths because
// they were not the rows' own. Status is the error that stopped it; what is
// counted and named was done before it.
struct PermanentDeletion {
  int64_t Count = 0;
  std::vector<std::string> RemovedFiles;
  std::vector<std::string> KeptFiles;
  util::Status Status;
};

}  // namespace media::command
