#include "medialib/scan/file_walker.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "media/domain/path_limit.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/scan/mime_table.h"
#include "medialib/scan/mount_id.h"
#include "util/dir_entries.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace medialib::scan {
namespace {
namespace file_walker_cc {

// Names longer than PATH_MAX cannot be handed to the tools that open files
// by their absolute path, and longer home-relative paths than the catalogue
// holds cannot be stored.
bool TooLong(const std::string& home, const std::string& rel) {
  return home.size() + rel.size() >= PATH_MAX || rel.size() > media::domain::kMaxCataloguePathBytes;
}

std::string ChildPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace file_walker_cc
}  // namespace

// The state of one walk. Every folder is read through a descriptor opened
// relative to its parent's, so a folder swapped for a link while the walk
// runs is never entered; an entry that cannot be read or named is reported
// unreadable and the walk goes on.
struct MediaFileScanner::Walk {
  const MediaFileScanner& scanner;
  std::string user_id;
  std::string home;  // the home's absolute path
  int home_fd;
  ScanResult result;

  // `errnum` is what reading it met; 0 when it was not read.
  void Unreadable(const std::string& rel, int errnum) {
    result.UnreadableEntries.push_back(rel);
    if (domain::IsShareTransportError(errnum)) result.SilentEntries.push_back({rel, errnum});
  }

  // Notes `rel` as a mount point of the walk; `fd` is its folder.
  void MountPoint(int fd, const std::string& rel) {
    result.MountPoints.push_back(rel);
    if (auto id = UniqueMountIdAt(fd)) result.MountIds.emplace(rel, *id);
    if (auto fs = FileSystemIdAt(fd)) result.MountFileSystems.emplace(rel, *fs);
  }

  // The entries of the folder `dir` at `rel`, which lies in the mount
  // `mount`; a folder that cannot be listed is unreadable.
  void VisitFolder(int dir, const std::string& rel, uint64_t mount) {
    auto entries = util::ReadDirEntries(dir);
    if (!entries) {
      if (entries.error() != ENOENT) Unreadable(rel, entries.error());
      return;
    }
    for (const util::DirEntry& entry : *entries) {
      VisitEntry(dir, mount, file_walker_cc::ChildPath(rel, entry.Name), entry);
    }
  }

  // The mount point above the root `rel` of the mount `mount`, below the
  // home: a library inside a disk is the disk's as much as one at its root.
  void MountAbove(const std::string& rel, uint64_t mount) {
    for (std::string folder = util::DirPath(rel); !folder.empty() && folder != "/"; folder = util::DirPath(folder)) {
      auto fd = util::OpenFollowingBeneath(home_fd, home, folder, O_RDONLY | O_DIRECTORY);
      if (!fd || MountIdAt(fd->get(), "") != mount) return;
      if (MountIdAt(fd->get(), "..") != mount) {
        MountPoint(fd->get(), folder);
        return;
      }
    }
  }

  // A folder is examined once more, for its mount.
  void EnterFolder(int folder, const std::string& rel, uint64_t parent_mount) {
    const uint64_t mount = MountIdAt(folder, "").value_or(parent_mount);
    if (mount != parent_mount) MountPoint(folder, rel);
    VisitFolder(folder, rel, mount);
  }

  void VisitEntry(int parent, uint64_t mount, const std::string& rel, const util::DirEntry& entry) {
    if (entry.StatError != 0) {
      if (entry.StatError != ENOENT) Unreadable(rel, entry.StatError);  // a vanished entry is simply gone
      return;
    }
    const struct stat& st = entry.Stat;
    EntryInfo info{entry.Name, S_ISDIR(st.st_mode), util::TimeFromTimespec(st.st_mtim)};
    if (scanner.ShouldSkip(rel, info)) return;
    result.DirLatestTime = std::max(result.DirLatestTime, info.ModTime);
    if (file_walker_cc::TooLong(home, rel)) {
      Unreadable(rel, 0);
      return;
    }
    if (info.IsDir) {
      int fd = ::openat(parent, entry.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT) Unreadable(rel, errno);
        return;
      }
      util::UniqueFd folder(fd);
      EnterFolder(folder.get(), rel, mount);
      return;
    }
    if (scanner.options_.FileFilter && !scanner.options_.FileFilter(rel, info)) return;
    struct stat file = st;
    if (S_ISLNK(st.st_mode)) {
      auto target = LinkTargetInHome(rel);
      if (!target) return;
      file = *target;
    }
    result.Files.push_back({rel,
                            {static_cast<int64_t>(file.st_size), util::TimeFromTimespec(file.st_mtim),
                             util::TimeFromTimespec(file.st_ctim), static_cast<int64_t>(file.st_dev),
                             static_cast<int64_t>(file.st_ino), mount, S_ISREG(file.st_mode)}});
    if (result.LatestTime == util::SysTime{} || info.ModTime > result.LatestTime) result.LatestTime = info.ModTime;
  }

  // The target of a link that resolves, inside the home, to a regular file.
  std::optional<struct stat> LinkTargetInHome(const std::string& rel) const {
    auto target = util::OpenFollowingBeneath(home_fd, home, rel, O_PATH);
    struct stat st {};
    if (!target || ::fstat(target->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
  }
};

util::Result<ScanResult> MediaFileScanner::ScanUserDirectory(const std::string& root_text) const {
  // The cleaned root must name the same user, so ".." cannot walk into another home.
  std::string root = util::CleanPath(root_text);
  std::string user_id = ExtractUserIdFromPath(root_text);
  if (user_id.empty() || ExtractUserIdFromPath(root) != user_id) {
    return util::Fail(fmt::format("无法从路径中提取用户ID: {}", root_text));
  }
  std::string rel = util::TrimUserHomeDir(user_id, root);
  if (rel.empty()) rel.push_back('/');
  auto home = util::GetUserHomeDir(user_id);
  if (!home) return util::Fail(home.error());
  auto home_fd = util::OpenUserHome(user_id);
  if (!home_fd) return util::Fail(domain::FileSystemError("open", "/", home_fd.error()));
  // The root may be a link; it is resolved once, inside the home.
  auto root_fd = util::OpenFollowingBeneath(home_fd->get(), *home, rel, O_RDONLY | O_NONBLOCK);
  if (!root_fd && root_fd.error() == EXDEV) return util::Fail(util::kErrOutsideHome);
  if (!root_fd) return util::Fail(domain::FileSystemError("open", rel, root_fd.error()));
  struct stat st {};
  if (::fstat(root_fd->get(), &st) != 0) return util::Fail(domain::FileSystemError("stat", rel, errno));
  if (!S_ISDIR(st.st_mode)) {
    return util::FailWrap(fmt::format("scan path is not directory: {}", rel),
                          util::Error(domain::kErrPathNotDirectory));
  }
  Walk walk{*this, user_id, *home, home_fd->get(), {}};
  EntryInfo info{util::BasePath(rel), true, util::TimeFromTimespec(st.st_mtim)};
  if (ShouldSkip(rel, info)) {
    walk.result.DirPath = std::move(rel);
    return std::move(walk.result);
  }
  walk.result.DirLatestTime = info.ModTime;
  auto entries = util::ReadDirEntries(root_fd->get());
  if (!entries) return util::Fail(domain::FileSystemError("open", rel, entries.error()));
  const uint64_t mount = MountIdAt(root_fd->get(), "").value_or(0);
  if (mount != MountIdAt(root_fd->get(), "..").value_or(mount)) {
    walk.MountPoint(root_fd->get(), rel);
  } else {
    walk.MountAbove(rel, mount);
  }
  for (const util::DirEntry& entry : *entries) {
    walk.VisitEntry(root_fd->get(), mount, file_walker_cc::ChildPath(rel, entry.Name), entry);
  }
  walk.result.DirPath = std::move(rel);
  return std::move(walk.result);
}

bool MediaFileScanner::ShouldSkip(const std::string& path, const EntryInfo& info) const {
  bool hidden = info.Name.starts_with('.');
  if (options_.SkipHiddenFiles && !info.IsDir && hidden) return true;
  if (options_.SkipHiddenDirs && info.IsDir && hidden) {
    const auto& allowed = options_.AllowedHiddenDirs;
    return std::find(allowed.begin(), allowed.end(), info.Name) == allowed.end();
  }
  return options_.ExtraSkip && options_.ExtraSkip(path, info);
}

std::string ExtractUserIdFromPath(std::string_view path) {
  std::string root = util::HomeRoot();
  if (!path.starts_with(root)) return "";
  std::string_view rest = path.substr(root.size());
  if (!rest.starts_with('/')) return "";
  rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('/')));
}

bool IsVideoFileName(std::string_view name) {
  MimeLookup lookup = GetMimeTypeFromFilename(name);
  return !lookup.Type.empty() && lookup.IsVideo && util::ToLower(lookup.Type).starts_with("video/");
}

MediaFileScanner NewVideoFileScanner() {
  MediaFileScannerOptions options;
  options.SkipHiddenFiles = true;
  options.SkipHiddenDirs = true;
  options.FileFilter = [](const std::string&, const EntryInfo& info) { return IsVideoFileName(info.Name); };
  // The file system's own folder, often readable by root alone.
  options.ExtraSkip = [](const std::string&, const EntryInfo& info) { return info.IsDir && info.Name == "lost+found"; };
  return MediaFileScanner(std::move(options));
}

}  // namespace medialib::scan
