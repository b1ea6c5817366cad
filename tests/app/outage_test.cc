// Scans through the real binary while TMDB or the database goes away for a
// while: no file may stay hidden once it is back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <set>
#include <string>

#include "app/library_calls.h"
#include "app/own_cluster.h"
#include "app/service_process.h"
#include "app/status_stream_reader.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace outage_test_cc {

namespace fs = std::filesystem;
using testing::Library;
using testing::OwnCluster;
using testing::Post;
using testing::Read;
using testing::ServiceProcess;
using testing::Stored;
using testing::StreamReader;
using testsupport::Eventually;

// A TMDB that knows none of the films: each new film costs a search, and
// ends as a plain video.
void AnswerNoMatch(testsupport::FakeTMDB& tmdb) {
  for (const char* kind : {"movie", "tv"}) {
    tmdb.SetJSON(fmt::format("/search/{}", kind), testsupport::FakeSearchPage(kind, 1, 0, 1, 1));
  }
}

// `count` films spread over folders of five, as long as films so that each
// is searched for; their catalogue paths.
std::set<std::string> PlaceFilms(const std::string& home, int count) {
  std::set<std::string> files;
  for (int i = 0; i < count; ++i) {
    std::string rel = fmt::format("Films/Shelf {}/Film Number {} (2020).mkv", i / 5, i);
    fs::create_directories(fs::path(home + "/" + rel).parent_path());
    fs::copy_file(testsupport::TestVideo("feature.mkv"), home + "/" + rel);
    files.insert("/" + rel);
  }
  return files;
}

// The builds go one at a time, so that the outage comes between files.
ServiceProcess::Env OneBuildAtATimeEnv(const testsupport::FakeTMDB& tmdb, const std::string& home) {
  return testing::ServiceEnv(tmdb, home, {{"ZEQ_MOVIE_SCAN_BUILD_AHEAD", "1"}});
}

TEST(OutageE2E, TMDBStoppedDuringAFirstScanHidesNoFile) {
  const std::string uid = "tmdb-outage";
  testsupport::TempDir home;
  const std::set<std::string> files = PlaceFilms(home.path() + "/" + uid, 12);
  auto tmdb = std::make_unique<testsupport::FakeTMDB>();
  const int port = tmdb->port();
  AnswerNoMatch(*tmdb);
  tmdb->SetDefaultDelay(std::chrono::milliseconds(100));
  ServiceProcess service(OneBuildAtATimeEnv(*tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();

  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return tmdb->Requests("/search/movie").size() >= files.size() / 4; }))
      << service.Output();
  tmdb.reset();

  // The pass ends with TMDB's failure, and no file is blamed for it.
  ASSERT_TRUE(Eventually([&] { return Library(service, uid).value("status", "") == "Error"; }))
      << Library(service, uid).dump() << service.Output();
  util::Json library = Library(service, uid);
  EXPECT_TRUE(library["errorMessage"].get<std::string>().starts_with("Failed to fetch video metadata: TMDB "))
      << library.dump();
  const std::string id = std::to_string(library["id"].get<uint64_t>());
  ASSERT_EQ(Post(service, uid, "/medialib/" + id + "/meta-failures/log"), 200);
  EXPECT_TRUE(service.WaitOutput(fmt::format("媒体库ID: {}\n失败记录数: 0", id))) << service.Output();
  EXPECT_LT(Read(testsupport::TestDatabaseDSN(), uid).files.size(), files.size());

  // Back where it was, an ordinary scan brings every file.
  tmdb = std::make_unique<testsupport::FakeTMDB>(testsupport::FakeTMDBOptions{.port = port});
  AnswerNoMatch(*tmdb);
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  ASSERT_TRUE(Eventually([&] {
    return Library(service, uid).value("status", "") == "Idle" &&
           Read(testsupport::TestDatabaseDSN(), uid).files == files;
  })) << Library(service, uid).dump()
      << service.Output();
  EXPECT_EQ(Library(service, uid)["errorMessage"], "");
  EXPECT_EQ(Read(testsupport::TestDatabaseDSN(), uid).status, "Idle");
}

TEST(OutageE2E, DatabaseGoneForSecondsDuringAFirstScanHidesNoFile) {
  const std::string uid = "db-outage";
  OwnCluster cluster;
  ASSERT_TRUE(cluster.started());
  testsupport::TempDir home;
  const std::set<std::string> files = PlaceFilms(home.path() + "/" + uid, 30);
  testsupport::FakeTMDB tmdb;
  AnswerNoMatch(tmdb);
  tmdb.SetDefaultDelay(std::chrono::milliseconds(100));
  ServiceProcess::Env env = OneBuildAtATimeEnv(tmdb, home.path());
  env["POSTGRES_DSN"] = cluster.dsn();
  ServiceProcess service(env);
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Library(service, uid), util::Json()) << "serves the user before the stream opens";
  StreamReader stream(service.port(), uid);
  ASSERT_TRUE(Eventually([&] { return stream.Status() == 200; }));

  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return Read(cluster.dsn(), uid).files.size() >= files.size() / 3; }))
      << service.Output();
  cluster.Stop();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(cluster.Start());

  // Without a request, the runner passes again soon and stores every file;
  // the row and the API agree at the end.
  ASSERT_TRUE(Eventually([&] {
    Stored stored = Read(cluster.dsn(), uid);
    return stored.files == files && stored.status == "Idle" && Library(service, uid).value("status", "") == "Idle";
  })) << Library(service, uid).dump()
      << service.Output();
  EXPECT_EQ(Library(service, uid)["errorMessage"], "");

  // While the database was away the library showed the error.
  std::vector<std::string> statuses;
  for (const util::Json& event : stream.Events()) statuses.push_back(event.value("status", ""));
  auto error = std::find(statuses.begin(), statuses.end(), "Error");
  ASSERT_NE(error, statuses.end()) << util::Json(statuses).dump() << service.Output();
  EXPECT_NE(std::find(error, statuses.end(), "Idle"), statuses.end());
}

}  // namespace outage_test_cc
}  // namespace
}  // namespace app
