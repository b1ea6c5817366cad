#pragma once

#include <string>

#include "util/error.h"

namespace media::command {

// Removes the video file of a catalogue path from the user's home. A file
// that is already gone counts as removed. The folder holding the file is
// opened once from the home's descriptor, links on the way resolved inside
// the home; the file is examined and removed relative to that folder and is
// never followed: a directory is refused, a link is removed as a link.
util::Status DeleteUserMediaFile(const std::string& user_id, const std::string& catalogue_path);

}  // namespace media::command
