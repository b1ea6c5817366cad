#include "medialib/scan/gone_files.h"

#include <fmt/format.h>

#include <algorithm>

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

std::vector<std::string> FindEmptiedFolders(const std::vector<std::string>& folders,
                                            const std::vector<media::domain::MediaItem>& rows,
                                            const std::set<uint64_t>& held_now,
                                            const std::vector<std::string>& walked) {
  std::set<std::string> emptied;
  for (const std::string& folder : folders) {
    bool any = false;
    bool all_held = true;
    for (const media::domain::MediaItem& row : rows) {
      if (!media::domain::IsFileBackedItemType(row.ItemType) || !util::IsPathInDirectory(row.Path, folder)) continue;
      any = true;
      all_held = all_held && (row.GoneAt || held_now.contains(row.ID));
    }
    if (!any || !all_held) continue;
    if (std::ranges::any_of(walked, [&](const std::string& path) { return util::IsPathInDirectory(path, folder); })) {
      continue;
    }
    emptied.insert(folder);
  }
  // An emptied folder inside another one is said with it.
  std::erase_if(emptied, [&](const std::string& folder) {
    return std::ranges::any_of(
        emptied, [&](const std::string& outer) { return outer != folder && util::IsPathInDirectory(folder, outer); });
  });
  return {emptied.begin(), emptied.end()};
}

util::Error EmptiedFoldersError(const std::vector<std::string>& folders, std::chrono::seconds hold) {
  const size_t named = std::min(folders.size(), gone_files_cc::kNamedEmptiedFolders);
  std::string list =
      fmt::format("{}", fmt::join(folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(named), ", "));
  if (folders.size() > named) list += fmt::format(" and {} more", folders.size() - named);
  return util::Error(fmt::format("{} no files, {} items are hidden and kept for {}: {}",
                                 folders.size() == 1 ? "folder lists" : "folders list",
                                 folders.size() == 1 ? "its" : "their", gone_files_cc::HoldText(hold), list),
                     kErrFolderEmptied);
}

}  // namespace medialib::scan
