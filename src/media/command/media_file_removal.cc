#include "media/command/media_file_removal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/dirpath.h"
#include "util/file_system_kind.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/timefmt.h"
#include "util/unique_fd.h"
#include "util/userpath.h"

namespace media::command {
namespace {
namespace media_file_removal_cc {

util::Error ErrnoError(int err) { return util::Error(std::strerror(err)); }

// Whether the file `st`, in a folder whose file system keeps inode numbers
// when `stable_inodes`, is the one the row's facts were read from.
bool IsTheRowsFile(const domain::MediaItem& row, const struct stat& st, bool stable_inodes) {
  if (!S_ISREG(st.st_mode) || st.st_size != row.FileSize) return false;
  if (row.FileModTime && domain::RecordedFileTime(util::TimeFromTimespec(st.st_mtim)) != *row.FileModTime) {
    return false;
  }
  if (!stable_inodes || row.FileInode == 0) return true;
  return static_cast<int64_t>(st.st_ino) == row.FileInode &&
         (row.FileDevice == 0 || static_cast<int64_t>(st.st_dev) == row.FileDevice);
}

}  // namespace media_file_removal_cc
}  // namespace

util::Result<FileRemoval> DeleteUserMediaFile(const std::string& user_id, const domain::MediaItem& row) {
  const std::string& catalogue_path = row.Path;
  // The file system would read the path only up to the NUL byte.
  if (catalogue_path.find('\0') != std::string::npos) return util::Fail("media file path contains a NUL byte");
  auto full = util::BuildFullPath(user_id, catalogue_path);
  if (!full) return util::FailWrap("resolve media file path failed", full.error());
  auto home = util::GetUserHomeDir(user_id);
  if (!home) return util::FailWrap("resolve user home path failed", home.error());
  auto outside = [&] { return util::Fail(fmt::format("media file path is outside user home: {}", catalogue_path)); };
  if (!util::IsPathInDirectory(*full, *home)) return outside();
  std::string rel = full->substr(home->size());
  if (rel.empty() || rel == "/") return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));

  auto home_fd = util::OpenUserHome(user_id);
  if (!home_fd) {
    if (home_fd.error() == ENOENT) return FileRemoval::kAbsent;  // no home, so no file
    return util::FailWrap("resolve user home path failed", media_file_removal_cc::ErrnoError(home_fd.error()));
  }
  // The folder is opened once, links on the way resolved inside the home;
  // the file is examined and removed relative to that descriptor.
  auto dir = util::OpenFollowingBeneath(home_fd->get(), *home, util::DirPath(rel), O_PATH | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR) return FileRemoval::kAbsent;
    if (dir.error() == EXDEV) return outside();
    return util::FailWrap("resolve media file path failed", media_file_removal_cc::ErrnoError(dir.error()));
  }
  std::string name = util::BasePath(rel);
  struct stat st {};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return FileRemoval::kAbsent;
    return util::FailWrap(fmt::format("stat media file failed: {}", catalogue_path),
                          media_file_removal_cc::ErrnoError(errno));
  }
  if (S_ISDIR(st.st_mode)) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));
  struct stat file = st;
  // The file system whose inode rule holds for the file: the folder's, or
  // for a link the one its target lies on.
  int file_system_of = dir->get();
  util::UniqueFd target;
  if (S_ISLNK(st.st_mode)) {
    // A link stands for the file it resolves to inside the home; one that
    // resolves to nothing there was never the row's.
    auto opened = util::OpenFollowingBeneath(home_fd->get(), *home, rel, O_PATH);
    if (!opened || ::fstat(opened->get(), &file) != 0) return FileRemoval::kNotTheRows;
    target = std::move(*opened);
    file_system_of = target.get();
  }
  struct statfs fs {};
  const bool stable_inodes = ::fstatfs(file_system_of, &fs) != 0 || util::KeepsInodesAcrossMounts(fs.f_type);
  if (!media_file_removal_cc::IsTheRowsFile(row, file, stable_inodes)) return FileRemoval::kNotTheRows;
  if (::unlinkat(dir->get(), name.c_str(), 0) != 0) {
    if (errno == ENOENT) return FileRemoval::kAbsent;
    if (errno == EISDIR) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));
    return util::FailWrap(fmt::format("delete media file failed: {}", catalogue_path),
                          media_file_removal_cc::ErrnoError(errno));
  }
  return FileRemoval::kRemoved;
}

}  // namespace media::command
