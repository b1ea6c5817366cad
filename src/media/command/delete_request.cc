/*
 * Checks and reduces the ids and paths of a request, and keeps item lists free of repeats. Paths
 * are trimmed and normalised first, then compared as text, and finally collapsed so that no path
 * lies inside another. The functions work on their arguments alone and do not look at the disk.
 */
#include "media/command/delete_request.h"

#include <algorithm>

#include "media/command/delete_errors.h"
#include "media/command/error_detail.h"
#include "util/dirpath.h"
#include "util/text.h"

namespace media::command {

namespace {
namespace delete_request_cc {

std::unexpected<util::Error> InvalidRequest(std::string_view detail) {
  return util::Fail(ErrorWithDetail(kErrInvalidMediaDeleteRequest, detail));
}

}  // namespace delete_request_cc
}  // namespace

util::Result<std::vector<uint64_t>> NormalizeMediaIDs(const std::vector<uint64_t>& ids) {
  if (ids.empty()) return delete_request_cc::InvalidRequest("ids is required");
  std::vector<uint64_t> unique;
  std::set<uint64_t> seen;
  for (uint64_t id : ids) {
    // A single 0 fails the whole request rather than being dropped; {7, 3, 7} becomes {7, 3}.
    if (id == 0) return delete_request_cc::InvalidRequest("media id must be greater than 0");
    if (seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

util::Result<std::vector<std::string>> NormalizeDirectoryPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return delete_request_cc::InvalidRequest("paths is required");
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const auto& raw : paths) {
    std::string_view trimmed = util::TrimSpace(raw);
    if (trimmed.empty()) return delete_request_cc::InvalidRequest("path is required");
    // C file calls end a name at the first NUL, so such a path would name something other than its
    // full text.
    if (trimmed.find('\0') != std::string_view::npos) {
      return delete_request_cc::InvalidRequest("path contains a NUL byte");
    }
    std::string path = util::NormalizeDirectoryPath(trimmed);
    // Compared after normalising, so "/films/" and "/films" count as one.
    if (seen.insert(path).second) unique.push_back(std::move(path));
  }
  return CollapseDirectoryPaths(unique);
}

std::vector<std::string> CollapseDirectoryPaths(const std::vector<std::string>& paths) {
  // Keeping a path unless one before it holds it, and dropping the kept ones
  // a later path holds, leaves the first of each path that no other listed
  // path holds, in order. Those are found through each path's enclosing
  // folders, each cut at a "/" (IsPathInDirectory's boundary), so a long
  // list costs no pairwise comparison.
  std::set<std::string> listed;
  for (const auto& path : paths) listed.insert(util::NormalizeDirectoryPath(path));
  auto held_by_another = [&](std::string_view path) {
    // The root needs its own test, as the loop below starts searching at index 1 and so never cuts
    // a path down to "/".
    if (path != "/" && path.starts_with('/') && listed.contains("/")) return true;
    // For "/a/b/c" this looks up "/a" and "/a/b", never the path itself, and "/ab" is not held by
    // "/a".
    for (size_t slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      if (listed.contains(std::string(path.substr(0, slash)))) return true;
    }
    return false;
  };
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& path : paths) {
    std::string normalized = util::NormalizeDirectoryPath(path);
    if (held_by_another(normalized) || !seen.insert(normalized).second) continue;
    // Keeps the caller's spelling; the normalised form serves only for comparing.
    kept.push_back(path);
  }
  return kept;
}

std::vector<uint64_t> MediaItemIDs(const std::vector<domain::MediaItem>& items) {
  std::vector<uint64_t> ids;
  std::set<uint64_t> seen;
  for (const auto& item : items) {
    if (item.ID != 0 && seen.insert(item.ID).second) ids.push_back(item.ID);
  }
  return ids;
}

void AddUniqueMediaItem(std::vector<domain::MediaItem>& list, std::set<uint64_t>& seen, const domain::MediaItem& item) {
  // The list and the set must be passed together throughout, since only the set is asked whether
  // an item is present.
  if (item.ID == 0 || !seen.insert(item.ID).second) return;
  list.push_back(item);
}

bool IsFileBackedDeleteItem(const domain::MediaItem& item) {
  return domain::IsFileBackedItemType(item.ItemType) && !item.Path.empty();
}

}  // namespace media::command
