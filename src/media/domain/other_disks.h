#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace media::domain {

// Tells where a user's library last found another disk mounted than the one
// its rows below were read from: the files at those paths are not the
// rows'. The library side implements it and is wired in at start-up.
class OtherDisks {
 public:
  virtual ~OtherDisks() = default;
  // The mount points, relative to the user's home.
  virtual util::Result<std::vector<std::string>> OtherDiskPoints(const std::string& user_id) = 0;
};

}  // namespace media::domain
