#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tool.h"

namespace app::testing {

// A copy of a program of the checkout or the build for a process that runs
// as another account. The checkout may lie below a folder only its owner
// may enter (a clone in root's home), so the account runs the copy, in a
// folder of its own below /tmp that every account may enter.
class AccountCopy {
 public:
  explicit AccountCopy(const std::string& source) {
    char pattern[] = "/tmp/zeq-account-copy-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/" + std::filesystem::path(source).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(source, path_, ec);
    if (ec || chmod(path_.c_str(), 0755) != 0) path_.clear();
  }
  ~AccountCopy() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  AccountCopy(const AccountCopy&) = delete;
  AccountCopy& operator=(const AccountCopy&) = delete;

  // Empty when the copy could not be made.
  const std::string& path() const { return path_; }

  // Why `account` cannot run the copy (a /tmp mounted noexec, say); empty
  // when it can.
  std::string WhyNotRunnableBy(const std::string& account) const {
    if (path_.empty()) return "no copy of the program could be made below /tmp";
    if (!testsupport::RunTool("runuser", {"-u", account, "--", "test", "-x", path_}, {.cwd = "/"}).ok()) {
      return account + " may not run " + path_ + " (is /tmp mounted noexec?)";
    }
    return "";
  }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace app::testing
