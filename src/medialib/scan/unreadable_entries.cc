/*
 * Remembers which entries the last walk could not read, to single out the new ones, and tests
 * whether a path lies under any of a list.
 */
#include "medialib/scan/unreadable_entries.h"

#include <algorithm>

#include "util/dirpath.h"

namespace medialib::scan {

std::vector<std::string> UnreadableEntries::Update(const std::vector<std::string>& entries) {
  std::set<std::string> now(entries.begin(), entries.end());
  std::vector<std::string> fresh;
  // Both sides are sorted sets, as set_difference requires. An entry that became readable is
  // forgotten, so it counts as new if it fails again.
  std::set_difference(now.begin(), now.end(), known_.begin(), known_.end(), std::back_inserter(fresh));
  known_ = std::move(now);
  return fresh;
}

bool IsUnderAny(std::string_view path, const std::vector<std::string>& entries) {
  return std::ranges::any_of(entries, [&](const std::string& entry) { return util::IsPathInDirectory(path, entry); });
}

}  // namespace medialib::scan
