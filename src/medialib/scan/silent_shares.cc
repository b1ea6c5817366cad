/*
 * Tells a share that does not answer from a file that fails for a reason of its own, names the
 * share that holds a path, and words the error for a pass that met silent shares. The functions
 * keep no state.
 */
#include "medialib/scan/silent_shares.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "medialib/domain/fs_error.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/unmounted_shares.h"
#include "util/dirpath.h"
#include "util/home_fd.h"

namespace medialib::scan {
namespace {
namespace silent_shares_cc {

// Only transport errors pass; any other errno turns into no value, which callers read as a share
// that answers.
std::optional<int> Silent(int errnum) {
  return domain::IsShareTransportError(errnum) ? std::optional<int>(errnum) : std::nullopt;
}

}  // namespace silent_shares_cc
}  // namespace

std::optional<int> SilentShareErrorAt(const std::string& user_id, const std::string& path) {
  // O_NONBLOCK: opening a FIFO would wait for a writer.
  auto file = util::OpenInUserHome(user_id, path, O_RDONLY | O_NONBLOCK);
  if (!file) return silent_shares_cc::Silent(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return silent_shares_cc::Silent(errno);
  // Without a byte to read, the successful open and fstat have to do as the answer.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  char byte = 0;
  // A read of 0 bytes, as when the file was cut short since fstat, still counts as an answer.
  if (::pread(file->get(), &byte, 1, 0) < 0) return silent_shares_cc::Silent(errno);
  return std::nullopt;
}

std::string ShareOf(const std::string& path, const ScanResult& walk) {
  std::string share = walk.DirPath;
  for (const std::string& point : walk.MountPoints) {
    // Points that hold the same path are nested, so the longest is the deepest. Starting from the
    // walked folder means a mount above it, being shorter, never wins.
    if (util::IsPathInDirectory(path, point) && point.size() > share.size()) share = point;
  }
  return share;
}

util::Error SilentSharesError(const std::vector<SilentEntry>& shares) {
  std::vector<std::string> folders;
  for (const SilentEntry& share : shares) {
    // A linear search keeps the order in which the shares were met, which a set would lose.
    if (std::find(folders.begin(), folders.end(), share.Path) == folders.end()) folders.push_back(share.Path);
  }
  // An empty list has no first error to name, so a general I/O error stands in.
  const int errnum = shares.empty() ? EIO : shares.front().Errnum;
  return util::Error(
      fmt::format("{} ({}), {} items are kept: {}",
                  folders.size() == 1 ? "share does not answer" : "shares do not answer", std::strerror(errnum),
                  folders.size() == 1 ? "its" : "their", NameKeptFolders(folders)),
      kErrShareSilent);
}

}  // namespace medialib::scan
