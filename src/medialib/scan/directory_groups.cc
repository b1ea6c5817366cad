/*
 * Counts the walked files of each folder, sorts the new paths by folder, then cuts the sorted list
 * into a group wherever the folder changes.
 */
#include "medialib/scan/directory_groups.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace medialib::scan {
namespace {
namespace directory_groups_cc {

// Everything before the last "/"; "/" for a file at the top.
std::string_view FolderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  // Both "/a.mp4" and "a.mp4" give "/"; "/x/a.mp4" gives "/x".
  if (slash == std::string_view::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

void SortAddPathsByDirectory(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    std::string_view fa = FolderOf(a);
    std::string_view fb = FolderOf(b);
    // The folder is compared first to keep its files together. By whole path, "/a/b/x.mp4" would
    // fall between "/a/a.mp4" and "/a/c.mp4" and split the group of "/a" in two.
    if (fa != fb) return fa < fb;
    return a < b;
  });
}

}  // namespace directory_groups_cc
}  // namespace

std::vector<ScanDirectoryVideoGroup> BuildScanDirectoryVideoGroups(const std::vector<KeptFile>& walked,
                                                                   const std::vector<std::string>& added) {
  if (added.empty()) return {};
  std::unordered_map<std::string_view, int64_t> counts;
  for (const KeptFile& file : walked) ++counts[directory_groups_cc::FolderOf(file.Path)];
  std::vector<std::string> sorted = added;
  directory_groups_cc::SortAddPathsByDirectory(sorted);
  std::vector<ScanDirectoryVideoGroup> groups;
  for (std::string& path : sorted) {
    // This is a view into path, so it must be used before path is moved into the group.
    std::string_view folder = directory_groups_cc::FolderOf(path);
    if (groups.empty() || groups.back().DirectoryPath != folder) {
      auto count = counts.find(folder);
      groups.push_back({std::string(folder), {}, count == counts.end() ? 0 : count->second});
    }
    groups.back().AddPaths.push_back(std::move(path));
  }
  return groups;
}

}  // namespace medialib::scan
