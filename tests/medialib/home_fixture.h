#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace medialib::testing {

// A temporary home root (ZEQ_MOVIE_HOME_ROOT) with a home for user u1.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEQ_MOVIE_HOME_ROOT", Root().c_str(), 1);
    std::filesystem::create_directories(Home());
  }
  void TearDown() override { unsetenv("ZEQ_MOVIE_HOME_ROOT"); }

  std::string Root() const { return tmp_.path() + "/home"; }
  std::string Home() const { return Root() + "/u1"; }
  // Creates a file below the home (parents included); returns its full path.
  std::string Touch(const std::string& rel, const std::string& content = "x") const {
    return tmp_.Write("home/u1/" + rel, content);
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Home() + "/" + rel); }

  testsupport::TempDir tmp_;
};

}  // namespace medialib::testing
