#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medialib/domain/library_path.h"
#include "medialib/domain/media_library.h"
#include "util/error.h"

namespace medialib::app {

// The home-relative folder that a library path reaches once every link is
// resolved; the normalised path as written when it cannot be resolved (a
// folder that no longer exists).
std::string RealLibraryPath(const std::string& user_id, std::string_view path);

// Refuses a new library whose real folder overlaps the real folder of an
// existing library that the paths as written keep apart: a folder reached
// through a link, or the same folder or one inside it shown by a bind mount
// (told by device and inode, and by where the mounts show their file
// systems). `merge_ids` are the libraries the new one absorbs by its
// written path; they are not compared again.
util::Status CheckRealPathOverlap(const std::string& user_id, const std::string& path,
                                  const std::vector<domain::MediaLibrary>& libraries,
                                  const std::vector<uint64_t>& merge_ids);

}  // namespace medialib::app
