#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"
#include "util/error.h"
#include "util/timefmt.h"

namespace medialib::scan {

// How long a row whose file a pass found gone is held before it is deleted:
// ZEQ_MOVIE_GONE_FILE_HOLD_SECONDS when it is a whole number from 1 to ten
// years, else 30 days.
inline constexpr std::chrono::seconds kDefaultGoneFileHold = std::chrono::hours(24 * 30);
std::chrono::seconds GoneFileHoldFromEnv();

// A folder whose every file row is held: the number of them and when the
// first of them was held.
struct EmptiedFolder {
  std::string Path;
  int64_t Held = 0;
  util::SysTime HeldSince{};

  bool operator==(const EmptiedFolder&) const = default;
};

// Of `folders`, the outermost ones that hold rows of files, every one of
// them held (before the pass, or by it at `now`: `held_now`), and no walked
// file: a share that lists nothing, or a library folder emptied. Rows
// purged by the pass (`purged`) are none of them. Sorted by path.
std::vector<EmptiedFolder> FindEmptiedFolders(const std::vector<std::string>& folders,
                                              const std::vector<media::domain::MediaItem>& rows,
                                              const std::set<uint64_t>& held_now, const std::set<uint64_t>& purged,
                                              util::SysTime now, const std::vector<KeptFile>& walked);

// The error of a pass that held every item of such folders, naming them, how
// many files are held and until when the first of them is kept.
util::Error EmptiedFoldersError(const std::vector<EmptiedFolder>& folders, std::chrono::seconds hold);

}  // namespace medialib::scan
