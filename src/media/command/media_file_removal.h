#pragma once

#include <string>

#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::command {

// What became of a row's file.
enum class FileRemoval {
  kRemoved,
  kAbsent,      // nothing at the row's path
  kNotTheRows,  // another file is at the row's path; it was left
};

// Removes the video file of a catalogue row from the user's home, when the
// file at the row's path is the row's own: it has the row's size and
// modification time, and its device and inode where its file system keeps
// them from one mount to the next (facts the row does not record are not
// compared). Any other file there (another disk mounted at the place, a
// file put in the row's file's place) is left. The folder holding the file
// is opened once from the home's descriptor, links on the way resolved
// inside the home; the file is examined and removed relative to that
// folder: a directory is refused, a link is compared by the file it
// resolves to inside the home and removed as a link.
util::Result<FileRemoval> DeleteUserMediaFile(const std::string& user_id, const domain::MediaItem& row);

}  // namespace media::command
