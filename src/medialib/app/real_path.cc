/*
 * Finds libraries that overlap on disk although their written paths do not. CheckRealPathOverlap
 * works out the new path's real folder, the mount table and the folder identity once, then goes
 * through the existing libraries, comparing real paths first and folder identities when those show
 * no conflict. The first conflict ends the search.
 */
#include "medialib/app/real_path.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "medialib/app/folder_identity.h"
#include "medialib/app/mount_table.h"
#include "util/userpath.h"

namespace medialib::app {
namespace {
namespace real_path_cc {

// With a null buffer realpath allocates the result by malloc, hence free as the deleter. An empty
// string stands for failure.
std::string Resolve(const std::string& absolute) {
  std::unique_ptr<char, decltype(&free)> real(realpath(absolute.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : "";
}

}  // namespace real_path_cc
}  // namespace

std::string RealLibraryPath(const std::string& user_id, std::string_view path) {
  std::string written = domain::NormalizeScanPath(path);
  auto home = util::GetUserHomeDir(user_id);
  auto full = util::ResolveInHome(user_id, written, util::HomeAccess::kResolved);
  if (!home || !full) return written;
  // The home is resolved too, since it may itself lie behind a link and the prefix test below
  // would then fail. With a real home of "/data/u", "/data/u/video" becomes "/video".
  std::string real_home = real_path_cc::Resolve(*home);
  std::string real = real_path_cc::Resolve(*full);
  if (real_home.empty() || real.empty()) return written;
  if (real == real_home) return "/";
  // The added slash keeps a sibling such as "/data/u2" from counting as inside "/data/u".
  if (!real.starts_with(real_home + "/")) return written;
  return real.substr(real_home.size());
}

util::Status CheckRealPathOverlap(const std::string& user_id, const std::string& path,
                                  const std::vector<domain::MediaLibrary>& libraries,
                                  const std::vector<uint64_t>& merge_ids) {
  const std::string real = RealLibraryPath(user_id, path);
  const std::vector<MountEntry> mounts = ReadMountTable();
  const std::optional<FolderIdentity> folder = IdentifyFolder(user_id, path, mounts);
  for (const domain::MediaLibrary& library : libraries) {
    if (std::find(merge_ids.begin(), merge_ids.end(), library.ID) != merge_ids.end()) continue;
    domain::PathConflictType conflict = domain::GetPathConflictType(real, RealLibraryPath(user_id, library.Path));
    // A bind mount shows one folder at two paths that no link joins.
    if (conflict == domain::PathConflictType::kPathConflictNone && folder) {
      if (auto other = IdentifyFolder(user_id, library.Path, mounts)) conflict = GetFolderConflictType(*folder, *other);
    }
    // The message names both paths as written, not the resolved ones. Without a conflict there is
    // no error and the loop goes on.
    if (auto error = domain::PathConflictError(path, library.Path, library.ID, conflict)) return util::Fail(*error);
  }
  return util::Ok();
}

}  // namespace medialib::app
