/*
 * Binds one folder over another with mount(2), and remembers the target only once that succeeded,
 * so that Unmount leaves a failed mount alone.
 */
#include "support/bind_mount.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

int BindMount::Mount(const std::string& source, const std::string& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return errno;
  target_ = target;
  return 0;
}

void BindMount::Unmount() {
  if (!target_.empty()) {
    // MNT_DETACH takes the folder out of the tree even while files in it are open.
    EXPECT_EQ(::umount2(target_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  }
  target_.clear();
}

}  // namespace testsupport
