/*
 * Opens a user's home and, from its descriptor, entries below it.
 */
#include "util/home_fd.h"

#include <fcntl.h>

#include <cerrno>

#include "util/userpath.h"

namespace util {

FdResult OpenUserHome(std::string_view uid) {
  auto home = GetUserHomeDir(uid);
  if (!home) return std::unexpected(EINVAL);
  int fd = ::open(home->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

FdResult OpenInUserHome(std::string_view uid, std::string_view rel, int flags) {
  auto home = GetUserHomeDir(uid);
  auto home_fd = OpenUserHome(uid);
  // For an id without a home OpenUserHome fails too, so this return comes before *home is read.
  if (!home_fd) return home_fd;
  return OpenFollowingBeneath(home_fd->get(), *home, rel, flags);
}

}  // namespace util
