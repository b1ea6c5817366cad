#include "media/command/media_file_removal.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/userpath.h"

namespace media::command {
namespace {

util::Error ErrnoError(int err) { return util::Error(std::strerror(err)); }

// The absolute, lexically cleaned form of a path.
util::Result<std::string> AbsoluteClean(const util::Result<std::string>& path) {
  if (!path) return util::Fail(path.error());
  std::error_code ec;
  auto absolute = std::filesystem::absolute(*path, ec);
  if (ec) return util::Fail(ec.message());
  return util::CleanPath(absolute.string());
}

// realpath(3); errno is left for the caller on failure.
std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

util::Status DeleteUserMediaFile(const std::string& user_id, const std::string& catalogue_path) {
  // The file system would read the path only up to the NUL byte.
  if (catalogue_path.find('\0') != std::string::npos) return util::Fail("media file path contains a NUL byte");
  auto full = AbsoluteClean(util::BuildFullPath(user_id, catalogue_path));
  if (!full) return util::FailWrap("resolve media file path failed", full.error());
  auto home = AbsoluteClean(util::GetUserHomeDir(user_id));
  if (!home) return util::FailWrap("resolve user home path failed", home.error());
  auto outside = [&] { return util::Fail(fmt::format("media file path is outside user home: {}", catalogue_path)); };
  if (!util::IsPathInDirectory(*full, *home)) return outside();
  if (*full == *home) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));

  auto real_home = RealPath(*home);
  if (!real_home) {
    if (errno == ENOENT) return util::Ok();  // no home, so no file
    return util::FailWrap("resolve user home path failed", ErrnoError(errno));
  }
  auto real_dir = RealPath(util::DirPath(*full));
  if (!real_dir) {
    if (errno == ENOENT || errno == ENOTDIR) return util::Ok();
    return util::FailWrap("resolve media file path failed", ErrnoError(errno));
  }
  if (!util::IsPathInDirectory(*real_dir, *real_home)) return outside();

  std::string target = util::JoinPath({*real_dir, util::BasePath(*full)});
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return util::Ok();
    return util::FailWrap(fmt::format("stat media file failed: {}", catalogue_path), ErrnoError(errno));
  }
  if (S_ISDIR(st.st_mode)) return util::Fail(fmt::format("media file path is directory: {}", catalogue_path));
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    return util::FailWrap(fmt::format("delete media file failed: {}", catalogue_path), ErrnoError(errno));
  }
  return util::Ok();
}

}  // namespace media::command
