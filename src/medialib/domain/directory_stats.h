#pragma once

#include "media/store/directory_stats.h"

namespace medialib::domain {

// The catalogue's view of one library folder (rows below it, trash
// included, and their newest update), filled by the catalogue store and
// compared by the scan memory between passes.
using DirectoryStats = media::store::DirectoryStats;

}  // namespace medialib::domain
