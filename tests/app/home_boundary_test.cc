// What one user's requests and scans may touch: the real binary, PostgreSQL,
// the fake TMDB and a temporary home root shared by several users.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/media_api_fixture.h"
#include "mediaprobe/ffprobe/prober.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"

namespace app {
namespace {
namespace home_boundary_test_cc {

namespace fs = std::filesystem;
using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;
using testing::ServiceProcess;

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HomeBoundaryE2E : public MediaAPITest {
 protected:
  std::string Home(const std::string& user) const { return Root("home") + "/" + user; }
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
    // The row records its file as a scan would, so that the file is its own.
    auto item = Item(kMediaItemTypeMovie, name, "/Movies/Sub/" + name);
    struct stat st {};
    ASSERT_EQ(::stat((movies + "/Sub/" + name).c_str(), &st), 0);
    item.FileSize = st.st_size;
    item.FileModTime = media::domain::RecordedFileTime(util::TimeFromTimespec(st.st_mtim));
    item.FileDevice = static_cast<int64_t>(st.st_dev);
    item.FileInode = static_cast<int64_t>(st.st_ino);
    ids.push_back(Add(item).ID);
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

// The passes over the user's libraries that have ended so far.
size_t PassesEnded(const ServiceProcess& service) {
  const std::string output = service.Output();
  size_t passes = 0;
  for (size_t at = output.find("事件: 媒体库扫描完成"); at != std::string::npos;
       at = output.find("事件: 媒体库扫描完成", at + 1)) {
    ++passes;
  }
  return passes;
}

// While u1's libraries are scanned, a thread keeps swapping the folder that
// holds u1's lone episode with a link into u2's home, where a whole season
// of the show lies and the episode of the same name is another video: no
// item of u1 ever shows u2's streams, nor takes a place counted from u2's
// file names.
TEST_F(HomeBoundaryE2E, ASwappedFolderNeverGivesAScanAnotherHomesStreamsOrNames) {
  const std::string other = user_ + "-names";
  for (int e = 1; e <= 18; ++e) {
    std::string name = fmt::format("Videos/Game of Thrones 第{}集.mkv", e);
    if (e == 11) {
      fs::create_directories(Home(other) + "/Videos");
      fs::copy_file(testsupport::TestVideo("hdr10.mkv"), Home(other) + "/" + name);
    } else {
      dir_->Write("home/" + other + "/" + name, "theirs");
    }
  }
  auto count = [&](const std::string& where) {
    auto rows = (*pool_)->Exec("SELECT count(*) FROM media_items WHERE user_id = $1 AND " + where, {user_});
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    return rows ? (*rows)[0][0].as<int64_t>() : -1;
  };
  constexpr int kRounds = 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int swaps = 0;
  for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
    const std::string root = fmt::format("/Round{}", round);
    const std::string show = Home(user_) + root + "/Game of Thrones";
    PlaceVideo(root + "/Game of Thrones/Game of Thrones 第11集.mkv");
    fs::create_directory_symlink(Home(other) + "/Videos", Home(user_) + root + "/Swap");
    std::atomic<bool> stop = false;
    std::atomic<int> done = 0;
    std::thread swapper([&] {
      while (!stop) {
        if (renameat2(AT_FDCWD, show.c_str(), AT_FDCWD, (Home(user_) + root + "/Swap").c_str(), RENAME_EXCHANGE) == 0) {
          ++done;
        }
      }
    });
    // The library's first pass runs while the swaps go on for a while; a
    // pass that finds nothing to change logs no summary, so the round ends
    // once the swaps have stopped and the library is idle.
    auto created = Send("POST", "/medialib", util::Json{{"path", root}}.dump());
    EXPECT_EQ(created->status, 200) << created->body;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    swapper.join();
    swaps += done;
    EXPECT_TRUE(testsupport::Eventually([&] {
      for (const auto& library : Body(Get("/medialib"))) {
        if (library["path"] == root) return library["status"] == "Idle";
      }
      return false;
    })) << Get("/medialib")->body;
  }
  EXPECT_GT(swaps, 0);
  EXPECT_EQ(count("video_tracks::text LIKE '%hevc%'"), 0);
  EXPECT_EQ(count("item_type = 'Episode' AND season_number = 2"), 0);

  // Without the swaps the lone episode is its own video, placed by its own
  // name alone.
  PlaceVideo("/Calm/Game of Thrones/Game of Thrones 第11集.mkv");
  fs::create_directory_symlink(Home(other) + "/Videos", Home(user_) + "/Calm/Swap");
  const size_t passes = PassesEnded(*service_);
  auto created = Send("POST", "/medialib", util::Json{{"path", "/Calm"}}.dump());
  EXPECT_EQ(created->status, 200) << created->body;
  ASSERT_TRUE(testsupport::Eventually([&] { return PassesEnded(*service_) > passes; })) << service_->Output();
  EXPECT_EQ(count("path LIKE '/Calm/%' AND item_type = 'Episode' AND video_tracks::text LIKE '%h264%'"), 1);
  EXPECT_EQ(count("video_tracks::text LIKE '%hevc%'"), 0);
  EXPECT_EQ(count("item_type = 'Episode' AND season_number = 2"), 0);
}

// ffprobe is handed the video as a descriptor and nothing of the service's
// environment: its command line, which every account of the machine may
// read, and its environment, read from /proc while it runs, name no home,
// key or database; and it still probes the video.
TEST(ProbeProcessE2E, FfprobeSeesNoPathKeyOrDatabase) {
  testsupport::TempDir dir;
  const std::string real = mediaprobe::ffprobe::FFProbeProgram().value_or("");
  ASSERT_TRUE(real.starts_with("/")) << real;
  // Before it runs the real one, the wrapper notes its pid and waits for
  // the test to read it.
  dir.Write("bin/ffprobe", fmt::format("#!/bin/sh\necho $$ >>{0}/pids\nsleep 1\nexec {1} \"$@\"\n", dir.path(), real));
  ASSERT_EQ(::chmod((dir.path() + "/bin/ffprobe").c_str(), 0755), 0);
  const std::string home_root = dir.path() + "/home";
  // A user of its own: the database outlives the service.
  const std::string user = "probe-env-" + std::to_string(::getpid()) + "-" + fs::path(dir.path()).filename().string();
  const httplib::Headers as_user = {{"X-Wq-User-Id", user}, {"X-Wq-Device-Id", "d1"}};
  fs::create_directories(home_root + "/" + user + "/Movies");
  fs::copy_file(testsupport::TestVideo("sdr_h264.mp4"), home_root + "/" + user + "/Movies/Film (2001).mkv");
  testsupport::FakeTMDB tmdb;
  constexpr char kKey[] = "Secret15Key";
  ServiceProcess service(ServiceProcess::Env{{"PATH", dir.path() + "/bin:/usr/local/bin:/usr/bin:/bin"},
                                             {"TMDB_API_KEY", kKey},
                                             {"TMDB_BASE_URL", tmdb.BaseURL()},
                                             {"ZEQ_MOVIE_HOME_ROOT", home_root}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  auto created =
      service.Client().Post("/medialib", as_user, util::Json{{"path", "/Movies"}}.dump(), "application/json");
  ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  std::string cmdline, environment;
  ASSERT_TRUE(testsupport::Eventually([&] {
    std::ifstream pids(dir.path() + "/pids");
    std::string pid;
    if (!(pids >> pid)) return false;
    cmdline = Read("/proc/" + pid + "/cmdline");
    environment = Read("/proc/" + pid + "/environ");
    return !cmdline.empty();
  })) << service.Output();
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  EXPECT_NE(cmdline.find(" -- /dev/fd/3"), std::string::npos) << cmdline;
  for (const std::string& text :
       {home_root, std::string("Film (2001)"), std::string(kKey), testsupport::TestDatabaseDSN()}) {
    EXPECT_EQ(cmdline.find(text), std::string::npos) << text << " in " << cmdline;
    EXPECT_EQ(environment.find(text), std::string::npos) << text << " in the environment";
  }
  EXPECT_EQ(environment, "") << "an empty environment";
  ASSERT_TRUE(service.WaitOutput("事件: 媒体库扫描完成", std::chrono::seconds(60))) << service.Output();
  auto items = service.Client().Get("/media?limit=10", as_user);
  ASSERT_TRUE(items);
  EXPECT_NE(items->body.find("h264"), std::string::npos) << items->body;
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

}  // namespace home_boundary_test_cc
}  // namespace
}  // namespace app
