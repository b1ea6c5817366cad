/*
 * Finds folders that the walk saw empty although vanished rows lie below them, and shields those
 * rows from being treated as lost. FindSuddenlyEmptyDirs has to run before KeepRowsBelow, which
 * removes the very rows it looks at.
 */
#include "medialib/scan/unavailable_dirs.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "medialib/scan/errors.h"
#include "medialib/scan/unavailable_entries.h"
#include "util/dirpath.h"

namespace medialib::scan {
namespace {

// Folders named in a pass's error; the rest are counted.
constexpr size_t kNamedDirs = 3;

// Visits each folder of `dirs` that holds `path`, outermost first.
template <typename Visit>
void ForEachFolderOf(std::string_view path, const std::set<std::string, std::less<>>& dirs, Visit visit) {
  // Cuts the path at each slash: /a/b/c.mkv tries /, /a and /a/b, but never the file itself. The
  // set's transparent comparison lets these views be looked up without making strings.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    auto found = dirs.find(slash == 0 ? std::string_view("/") : path.substr(0, slash));
    if (found != dirs.end()) visit(*found);
  }
}

std::set<std::string, std::less<>> Normalized(const std::vector<std::string>& dirs) {
  std::set<std::string, std::less<>> out;
  // Folders cut from a row's path end without a slash, so the walk's folders need one common
  // spelling to be found.
  for (const std::string& dir : dirs) out.insert(util::NormalizeDirectoryPath(dir));
  return out;
}

}  // namespace

std::vector<std::string> FindSuddenlyEmptyDirs(const ScanResult& walk,
                                               const std::vector<media::domain::MediaItem>& vanished) {
  const auto empty = Normalized(walk.EmptyDirs);
  std::set<std::string> found;
  for (const media::domain::MediaItem& row : vanished) {
    // Each empty folder on the way is taken, and the set names it once however many rows lie below
    // it.
    ForEachFolderOf(row.Path, empty, [&](const std::string& dir) { found.insert(dir); });
  }
  return {found.begin(), found.end()};
}

void KeepRowsBelow(const std::vector<std::string>& dirs, std::vector<media::domain::MediaItem>& vanished) {
  std::erase_if(vanished, [&](const media::domain::MediaItem& row) { return IsUnderUnavailable(row.Path, dirs); });
}

util::Error SuddenlyEmptyDirsError(const std::vector<std::string>& dirs) {
  // The limit keeps the joined range inside the list: 5 folders give 3 names and "and 2 more", 2
  // folders give just their names.
  const size_t named = std::min(dirs.size(), kNamedDirs);
  std::string list =
      fmt::format("{}", fmt::join(dirs.begin(), dirs.begin() + static_cast<std::ptrdiff_t>(named), ", "));
  if (dirs.size() > named) list += fmt::format(" and {} more", dirs.size() - named);
  return util::Error(
      fmt::format("{} empty or not mounted, {} items are kept: {}", dirs.size() == 1 ? "folder is" : "folders are",
                  dirs.size() == 1 ? "its" : "their", list),
      kErrFolderUnavailable);
}

}  // namespace medialib::scan
