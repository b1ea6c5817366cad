#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace media::testing {

// A temporary home root (ZEQ_MOVIE_HOME_ROOT) for the test's users.
class MediaHome {
 public:
  MediaHome() { setenv("ZEQ_MOVIE_HOME_ROOT", Root().c_str(), 1); }
  ~MediaHome() { unsetenv("ZEQ_MOVIE_HOME_ROOT"); }

  std::string Root() const { return tmp_.path() + "/home"; }
  std::string Home(const std::string& user) const { return Root() + "/" + user; }
  // Creates a file at a catalogue path of the user; returns its full path.
  std::string Touch(const std::string& user, const std::string& path, const std::string& content = "x") const {
    return tmp_.Write("home/" + user + path, content);
  }
  bool Exists(const std::string& user, const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(Home(user) + path, ec));
  }

 private:
  testsupport::TempDir tmp_;
};

}  // namespace media::testing
