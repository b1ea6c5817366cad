#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// A folder shown at another folder by a FUSE daemon (bindfs), as a network
// share is mounted on a folder of the home, for the life of the guard. Once
// the daemon is killed the mount stays and every access below it fails
// with ENOTCONN, as a share that dropped does; Recover mounts it afresh.
class FuseShare {
 public:
  FuseShare() = default;
  ~FuseShare();
  FuseShare(const FuseShare&) = delete;
  FuseShare& operator=(const FuseShare&) = delete;

  // An empty text when mounted; otherwise why it could not be.
  std::string Mount(const std::string& source, const std::string& target);
  // Kills the daemon: the share stops answering.
  void Kill();
  // Takes the dead mount away and mounts the share again; "" when done.
  std::string Recover();

 private:
  void Unmount();

  std::string source_;
  std::string target_;
  pid_t daemon_ = -1;
};

}  // namespace testsupport
