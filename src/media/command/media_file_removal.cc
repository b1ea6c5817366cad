#include "media/command/media_file_removal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/dirpath.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/userpath.h"

namespace media::command {
namespace {
namespace media_file_removal_cc {

util::Error ErrnoError(int err) { return util::Error(std::strerror(err)); }

}  // namespace media_file_removal_cc
}  // namespace

util::Status DeleteUserMediaFile(const std::string& user_id, const std::string& catalogue_path) {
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
    if (home_fd.error() == ENOENT) return util::Ok();  // no home, so no file
    return util::FailWrap("resolve user home path failed", media_file_removal_cc::ErrnoError(home_fd.error()));
  }
  // The folder is opened once, links on the way resolved inside the home;
  // the file is examined and removed relative to that descriptor.
  auto dir = util::OpenFollowingBeneath(home_fd->get(), *home, util::DirPath(rel), O_PATH | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR) return util::Ok();
    if (dir.error() == EXDEV) return outside();
    return util::FailWrap("resolve media file path failed", media_file_removal_cc::ErrnoError(dir.error()));
  }
  std::string name = util::BasePath(rel);
  struct stat st {};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return util::Ok();
    return util::FailWrap(fmt::format("stat media file failed: {}", catalogue_path),
                          media_file_removal_cc::ErrnoError(errno));
  }
  if (S_ISDIR(st.st_mode)) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));
  if (::unlinkat(dir->get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    if (errno == EISDIR) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));
    return util::FailWrap(fmt::format("delete media file failed: {}", catalogue_path),
                          media_file_removal_cc::ErrnoError(errno));
  }
  return util::Ok();
}

}  // namespace media::command
