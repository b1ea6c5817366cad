/*
 * Runs bindfs as a child process and keeps its pid, so that a test can break the mount by killing
 * the daemon. Mount records both folders, spawns the daemon and polls until the target shows
 * another device than its parent. Kill leaves the mount point in place; Recover and the destructor
 * first kill, then unmount.
 */
#include "support/fuse_share.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

// Whether `target` is mounted over: its device differs from its parent's.
bool MountedOver(const std::string& target) {
  struct stat self {};
  struct stat parent {};
  if (::stat(target.c_str(), &self) != 0) return false;
  if (::stat((target + "/..").c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev;
}

}  // namespace

FuseShare::~FuseShare() {
  Kill();
  Unmount();
}

std::string FuseShare::Mount(const std::string& source, const std::string& target) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return std::string("/dev/fuse: ") + std::strerror(errno);
  // Kept even if the steps below fail, so that Recover can try again and Unmount knows its target.
  source_ = source;
  target_ = target;
  // In the foreground, so that this guard holds the daemon's pid.
  std::vector<std::string> args{"bindfs", "-f", "--no-allow-other", source, target};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawnp returns the error number instead of setting errno.
  if (int error = ::posix_spawnp(&daemon_, "bindfs", nullptr, nullptr, argv.data(), environ); error != 0) {
    daemon_ = -1;
    return std::string("bindfs: ") + std::strerror(error);
  }
  // 100 rounds of 50 ms give the daemon about five seconds.
  for (int i = 0; i < 100; ++i) {
    if (MountedOver(target)) return "";
    int status = 0;
    if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
      // waitpid has reaped the child, so its pid may be reused; forgetting it keeps Kill from
      // signalling another process.
      daemon_ = -1;
      return "bindfs ended without mounting";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Kill();
  return "bindfs did not mount in time";
}

void FuseShare::Kill() {
  // The guard matters: kill with pid -1 would signal every process this one may signal.
  if (daemon_ <= 0) return;
  ::kill(daemon_, SIGKILL);
  ::waitpid(daemon_, nullptr, 0);
  daemon_ = -1;
}

std::string FuseShare::Recover() {
  Kill();
  Unmount();
  return Mount(source_, target_);
}

void FuseShare::Unmount() {
  if (target_.empty()) return;
  // A dead FUSE mount is taken away like any other.
  ::umount2(target_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
