#include "util/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace util {
namespace {
namespace beneath_cc {

std::deque<std::string> Elements(std::string_view path) {
  std::deque<std::string> out;
  for (std::string& part : Split(path, "/")) {
    if (!part.empty() && part != ".") out.push_back(std::move(part));
  }
  return out;
}

FdResult Open(int dir, const std::string& name, int flags) {
  int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

// The kernel's own walk beneath `dir`, refusing every link (ELOOP); nullopt
// where the kernel lacks it (or a filter refuses it) or the path is too
// long for one call.
std::optional<FdResult> OpenAt2(int dir, const std::string& clean, int flags) {
#ifdef SYS_openat2
  if (clean.size() >= PATH_MAX) return std::nullopt;
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, clean.c_str() + 1, &how, sizeof how);
  if (fd >= 0) return FdResult(UniqueFd(static_cast<int>(fd)));
  if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) return std::nullopt;
  return FdResult(std::unexpected(errno));
#else
  return std::nullopt;
#endif
}

std::optional<std::string> ReadLinkAt(int dir, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  return target;
}

}  // namespace beneath_cc
}  // namespace

FdResult OpenFollowingBeneath(int home, std::string_view home_path, std::string_view rel, int flags) {
  std::string clean = CleanPath("/" + std::string(rel));
  // A way without links is the kernel's to walk in one call; a link on it
  // is resolved here, one element at a time.
  if (clean != "/") {
    if (auto fast = beneath_cc::OpenAt2(home, clean, flags); fast && (*fast || fast->error() != ELOOP)) {
      return std::move(*fast);
    }
  }
  std::vector<UniqueFd> folders;  // opened below the home, innermost last
  auto top = [&] { return folders.empty() ? home : folders.back().get(); };
  std::deque<std::string> pending = beneath_cc::Elements(clean);
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (folders.empty()) return std::unexpected(EXDEV);
      folders.pop_back();
      continue;
    }
    bool last = pending.empty();
    auto opened = beneath_cc::Open(top(), name, (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW);
    // O_PATH opens a link itself instead of refusing it.
    struct stat st;
    bool link = opened && (flags & O_PATH) && ::fstat(opened->get(), &st) == 0 && S_ISLNK(st.st_mode);
    if (opened && !link) {
      if (last) return opened;
      folders.push_back(std::move(*opened));
      continue;
    }
    int err = link ? ELOOP : opened.error();
    std::optional<std::string> target;
    if (err == ELOOP || err == ENOTDIR) target = beneath_cc::ReadLinkAt(top(), name);
    if (!target) return std::unexpected(err);
    if (++links > kMaxLinks) return std::unexpected(ELOOP);
    if (target->starts_with('/')) {
      std::string absolute = CleanPath(*target);
      if (!IsPathInDirectory(absolute, home_path)) return std::unexpected(EXDEV);
      folders.clear();
      *target = absolute.substr(NormalizeDirectoryPath(home_path).size());
    }
    std::deque<std::string> parts = beneath_cc::Elements(*target);
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  return beneath_cc::Open(top(), ".", flags);
}

}  // namespace util
