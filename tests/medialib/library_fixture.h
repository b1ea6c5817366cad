/*
 * Gives each test its own user with a home on disk, and a library store on a database that tests
 * share. SetUp points the environment at the temporary home root before it opens the store, and
 * TearDown only unsets that variable. Rows stay in the database, so tests are kept apart by the
 * user name and should query by user_.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "media/catalogue_fixture.h"
#include "medialib/domain/media_library.h"
#include "medialib/store/store.h"
#include "support/temp_dir.h"

namespace medialib::testing {

// A temporary home root with the home of a user of this test alone, the
// migrated test database and the library store on it.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> next{0};
    // The process id separates test processes running at once, the counter the tests within one
    // process.
    user_ = "lib-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
    setenv("ZEQ_MOVIE_HOME_ROOT", (tmp_.path() + "/home").c_str(), 1);
    std::filesystem::create_directories(Home());
    pool_ = media::testing::SharedPool();
    ASSERT_TRUE(pool_);
    library_store_ = std::make_shared<store::Store>(pool_);
  }
  void TearDown() override { unsetenv("ZEQ_MOVIE_HOME_ROOT"); }

  std::string Home() const { return tmp_.path() + "/home/" + user_; }
  std::string Touch(const std::string& rel, const std::string& content = "x") const {
    return tmp_.Write("home/" + user_ + "/" + rel, content);
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Home() + "/" + rel); }

  // A stored library of the user.
  domain::MediaLibrary CreateLibrary(const std::string& path, int64_t interval = 300) {
    domain::MediaLibrary library;
    library.UserID = user_;
    library.Name = "媒体库";
    library.Path = path;
    library.ScanSetting.ScanInterval = interval;
    // The store fills in the new ID on this object, and callers read it from the returned copy.
    auto created = library_store_->CreateLibrary(library);
    EXPECT_TRUE(created) << (created ? "" : created.error().message());
    return library;
  }
  std::string StoredStatus(uint64_t id) {
    auto library = library_store_->GetLibraryByIDAndUserID(id, user_);
    EXPECT_TRUE(library);
    // An empty string stands for a library that was not found, after the failure is recorded.
    return library ? library->Status : "";
  }

  testsupport::TempDir tmp_;
  std::string user_;
  std::shared_ptr<db::Pool> pool_;
  std::shared_ptr<store::Store> library_store_;
};

}  // namespace medialib::testing
