// What one user's requests and scans may touch: the real binary, PostgreSQL,
// the fake TMDB and a temporary home root shared by several users.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/media_api_fixture.h"
#include "support/eventually.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;

class HomeBoundaryE2E : public MediaAPITest {
 protected:
  std::string Home(const std::string& user) const { return Root("home") + "/" + user; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Creates a library and waits until its first pass is over.
  uint64_t ScannedLibrary(const std::string& path) {
    auto created = Send("POST", "/medialib", util::Json{{"path", path}}.dump());
    EXPECT_EQ(created->status, 200) << created->body;
    uint64_t id = 0;
    EXPECT_TRUE(testsupport::Eventually([&] {
      for (const auto& library : Body(Get("/medialib"))) {
        if (library["path"] == path && library["status"] == "Idle" && library["videoCount"].get<int>() > 0) {
          id = library["id"].get<uint64_t>();
        }
      }
      return id != 0;
    })) << Get("/medialib")->body;
    return id;
  }
};

// While u1 deletes its own films for good, a thread keeps swapping the
// folder that holds them with a link into u2's Videos, where files of the
// same names lie.
TEST_F(HomeBoundaryE2E, ASwappedFolderNeverLetsADeleteReachAnotherHome) {
  constexpr int kRounds = 50;
  const std::string other = user_ + "-other";
  const std::string movies = Home(user_) + "/Movies";
  std::vector<uint64_t> ids;
  for (int i = 0; i <= kRounds; ++i) {
    std::string name = fmt::format("film{:02}.mkv", i);
    dir_->Write("home/" + user_ + "/Movies/Sub/" + name, "mine");
    dir_->Write("home/" + other + "/Videos/" + name, "theirs");
    ids.push_back(Add(Item(kMediaItemTypeMovie, name, "/Movies/Sub/" + name)).ID);
  }
  fs::create_directory_symlink(Home(other) + "/Videos", movies + "/Swap");

  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    while (!stop) {
      if (renameat2(AT_FDCWD, (movies + "/Sub").c_str(), AT_FDCWD, (movies + "/Swap").c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    }
  });
  for (int i = 1; i <= kRounds; ++i) {
    auto res = Send("POST", "/media/batch/permanent-delete", fmt::format(R"({{"ids":[{}]}})", ids[i]));
    ASSERT_TRUE(res);
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  if (fs::is_symlink(movies + "/Sub")) {
    ASSERT_EQ(renameat2(AT_FDCWD, (movies + "/Sub").c_str(), AT_FDCWD, (movies + "/Swap").c_str(), RENAME_EXCHANGE), 0);
  }

  for (int i = 0; i <= kRounds; ++i) {
    std::string name = fmt::format("film{:02}.mkv", i);
    EXPECT_EQ(Read(Home(other) + "/Videos/" + name), "theirs") << name;
  }
  // Without the swaps, a film of one's own goes with its row.
  auto res = Send("POST", "/media/batch/permanent-delete", fmt::format(R"({{"ids":[{}]}})", ids[0]));
  EXPECT_EQ(res->body, R"({"count":1})");
  EXPECT_FALSE(fs::exists(movies + "/Sub/film00.mkv"));
  EXPECT_EQ(Get("/media/" + std::to_string(ids[0]))->status, 404);
}

// GBK bytes, as archives made on Windows leave them in file names.
constexpr char kGbkChinese[] = "\xD6\xD0\xCE\xC4";  // 中文
constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST_F(HomeBoundaryE2E, NamesThatAreNotUtf8AreNeverStored) {
  PlaceVideo("/Movies/Fight Club (1999).mkv");
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n";
  dir_->Write("home/" + user_ + "/Movies/Fight Club (1999).en.srt", srt);
  dir_->Write("home/" + user_ + "/Movies/Fight Club (1999)." + kGbkChinese + ".srt", srt);
  PlaceVideo(std::string("/Movies/") + kGbkChinese + ".mkv");
  uint64_t library = ScannedLibrary("/Movies");

  util::Json items = Body(Get("/medialib/" + std::to_string(library) + "/items"))["items"];
  ASSERT_EQ(items.size(), 1u) << items.dump();
  auto film = Get("/media/" + items[0]["id"].dump());
  EXPECT_EQ(film->body.find(kReplacement), std::string::npos) << film->body;
  util::Json stored = Body(film);
  std::vector<std::string> subtitles;
  for (const auto& subtitle : stored["subtitles"]) subtitles.push_back(subtitle["id"]);
  EXPECT_EQ(subtitles, std::vector<std::string>{"external:/Movies/Fight Club (1999).en.srt"});
  EXPECT_NE(service_->Output().find("skipped subtitle whose name is not valid UTF-8"), std::string::npos);

  // The video stays a failed file, with the reason.
  auto logged = Send("POST", "/medialib/" + std::to_string(library) + "/meta-failures/log");
  ASSERT_EQ(logged->status, 200) << logged->body;
  EXPECT_TRUE(service_->WaitOutput("error=file name is not valid UTF-8\n")) << service_->Output();
}

}  // namespace
}  // namespace app
