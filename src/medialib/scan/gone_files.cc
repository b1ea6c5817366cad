/*
 * Finds folders whose stored files are all held as gone while the walk saw no file there, and
 * words the error that reports them. The hold length read from the environment serves to tell
 * until when the files are kept.
 */
#include "medialib/scan/gone_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "media/domain/media_item_type.h"
#include "medialib/scan/errors.h"
#include "util/config.h"
#include "util/dirpath.h"

namespace medialib::scan {
namespace {
namespace gone_files_cc {

constexpr std::chrono::seconds kMaxGoneFileHold = std::chrono::hours(24 * 3650);

// Folders named in a pass's error; the rest are counted.
constexpr size_t kNamedEmptiedFolders = 3;

std::string HoldText(std::chrono::seconds hold) {
  const int64_t s = hold.count();
  auto unit = [](int64_t n, const char* one) { return fmt::format("{} {}{}", n, one, n == 1 ? "" : "s"); };
  // The largest unit that divides evenly is used: 172800 gives "2 days", but 5400 gives "90
  // minutes", as it is no whole number of hours.
  if (s % 86400 == 0) return unit(s / 86400, "day");
  if (s % 3600 == 0) return unit(s / 3600, "hour");
  if (s % 60 == 0) return unit(s / 60, "minute");
  return unit(s, "second");
}

}  // namespace gone_files_cc
}  // namespace

std::chrono::seconds GoneFileHoldFromEnv() {
  auto seconds =
      util::WholeNumberFromEnv("ZEQ_MOVIE_GONE_FILE_HOLD_SECONDS", 1, gone_files_cc::kMaxGoneFileHold.count());
  return seconds ? std::chrono::seconds(*seconds) : kDefaultGoneFileHold;
}

std::vector<EmptiedFolder> FindEmptiedFolders(const std::vector<std::string>& folders,
                                              const std::vector<media::domain::MediaItem>& rows,
                                              const std::set<uint64_t>& held_now, const std::set<uint64_t>& purged,
                                              util::SysTime now, const std::vector<KeptFile>& walked) {
  std::map<std::string, EmptiedFolder> emptied;
  for (const std::string& folder : folders) {
    EmptiedFolder found{folder};
    for (const media::domain::MediaItem& row : rows) {
      if (!media::domain::IsFileBackedItemType(row.ItemType) || purged.contains(row.ID) ||
          !util::IsPathInDirectory(row.Path, folder)) {
        continue;
      }
      // A row held by this very pass counts from now, whatever time the row itself carries.
      const std::optional<util::SysTime> since = held_now.contains(row.ID) ? now : row.GoneAt;
      // A file still shown: the folder is not emptied.
      if (!since) {
        // Dropping the count makes the check below treat the folder like one without stored files.
        found.Held = 0;
        break;
      }
      // The first held row sets the time, since HeldSince means nothing before it; later rows can
      // just move it earlier.
      found.HeldSince = found.Held == 0 ? *since : std::min(found.HeldSince, *since);
      ++found.Held;
    }
    if (found.Held == 0) continue;
    // A walked file counts even when no row exists for it yet, so a folder holding just new files
    // is not reported.
    if (std::ranges::any_of(walked, [&](const KeptFile& file) { return util::IsPathInDirectory(file.Path, folder); })) {
      continue;
    }
    // Keying by path merges a folder given twice and puts the result in path order, which decides
    // the folders the error names.
    emptied.emplace(folder, found);
  }
  // An emptied folder inside another one is said with it.
  std::vector<EmptiedFolder> outermost;
  for (const auto& [folder, found] : emptied) {
    // With "/m" and "/m/a" both emptied, "/m" alone stays. Its count already includes the files
    // below "/m/a", so the error's total counts none of them twice.
    if (std::ranges::none_of(emptied, [&](const auto& outer) {
          return outer.first != folder && util::IsPathInDirectory(folder, outer.first);
        })) {
      outermost.push_back(found);
    }
  }
  return outermost;
}

util::Error EmptiedFoldersError(const std::vector<EmptiedFolder>& folders, std::chrono::seconds hold) {
  const size_t named = std::min(folders.size(), gone_files_cc::kNamedEmptiedFolders);
  std::vector<std::string> paths;
  int64_t held = 0;
  util::SysTime since = folders.empty() ? util::SysTime{} : folders.front().HeldSince;
  for (const EmptiedFolder& folder : folders) {
    if (paths.size() < named) paths.push_back(folder.Path);
    held += folder.Held;
    // The earliest time is taken over all folders, including those not named, so the date given is
    // when the first hold runs out.
    since = std::min(since, folder.HeldSince);
  }
  std::string list = fmt::format("{}", fmt::join(paths, ", "));
  // Five folders give three paths and "and 2 more".
  if (folders.size() > named) list += fmt::format(" and {} more", folders.size() - named);
  const auto until = std::chrono::floor<std::chrono::seconds>(since + hold);
  return util::Error(fmt::format("{} no files, {} {} {} held until {} (kept for {}): {}",
                                 folders.size() == 1 ? "folder lists" : "folders list",
                                 folders.size() == 1 ? "its" : "their", held, held == 1 ? "file is" : "files are",
                                 util::FormatRFC3339(until, true), gone_files_cc::HoldText(hold), list),
                     kErrFolderEmptied);
}

}  // namespace medialib::scan
