// Scans through the real binary while TMDB refuses or the database cannot
// serve, and after files that failed change: a fault outside the library is
// never blamed on a file, and a failed file is tried again once it changes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <thread>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace fault_test_cc {

namespace fs = std::filesystem;
using testing::Library;
using testing::LibraryID;
using testing::LibraryRow;
using testing::Place;
using testing::Post;
using testing::Read;
using testing::ServiceEnv;
using testing::ServiceProcess;
using testing::Stored;
using testsupport::Eventually;
using testsupport::TMDBFailure;

constexpr char kFilm[] = "/Movies/Fight Club (1999).mkv";

// Rewrites the file in place, as cp and rsync do, so that its folder keeps
// its time.
void Overwrite(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetModTime(const std::string& file, int year) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mday = 1;
  const timeval times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);
}

// How many times the service printed the failure record of `path` with
// `fail_count`, after asking it to print the records.
size_t PrintedFailures(ServiceProcess& service, const std::string& uid, const std::string& path, int fail_count) {
  if (Post(service, uid, "/medialib/" + LibraryID(service, uid) + "/meta-failures/log") != 200) return 0;
  const std::string line = fmt::format("path={} fail_count={} ", path, fail_count);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string output = service.Output();
  size_t count = 0;
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++count;
  return count;
}

bool StoredAs(const std::string& uid, const std::string& path, const std::string& type) {
  Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
  auto it = stored.types.find(path);
  return it != stored.types.end() && it->second == type && stored.status == "Idle";
}

TEST(FaultE2E, RefusalsOfTMDBEndThePassAndAGoodTMDBThenMatchesEveryFile) {
  struct Case {
    const char* name;
    TMDBFailure shape;
    const char* message;
  } cases[] = {
      {"key rejected", TMDBFailure::kUnauthorized, "Failed to fetch video metadata: TMDB rejected the API key"},
      {"html 403", TMDBFailure::kForbiddenHTML, "Failed to fetch video metadata: TMDB rejected the API key"},
      {"json 404 on searches", TMDBFailure::kNotFound,
       "Failed to fetch video metadata: TMDB answered with something that is not its API: check TMDB_BASE_URL"},
      {"html 404", TMDBFailure::kNotFoundHTML,
       "Failed to fetch video metadata: TMDB answered with something that is not its API: check TMDB_BASE_URL"},
      {"200 html", TMDBFailure::kOkHTML,
       "Failed to fetch video metadata: TMDB answered with something that is not its API: check TMDB_BASE_URL"},
      {"200 empty object", TMDBFailure::kEmptyObject,
       "Failed to fetch video metadata: TMDB answered with something that is not its API: check TMDB_BASE_URL"},
      {"200 MB announced", TMDBFailure::kHugeAnnounced, "Failed to fetch video metadata: TMDB's answer is too large"},
  };
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service of its own: its TMDB cache starts empty.
    ServiceProcess service(ServiceEnv(tmdb, home.path()));
    ASSERT_TRUE(service.WaitReady()) << service.Output();
    const std::string uid = fmt::format("refusal-{}", n++);
    Place(home.path() + "/" + uid, kFilm, "feature.mkv");
    tmdb.FailEveryRequest(c.shape);
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Movies"})"), 200);

    // The pass ends Error with the cause, stored as well; nothing is
    // stored for the file and the file is not recorded as failed.
    ASSERT_TRUE(Eventually([&] { return Read(testsupport::TestDatabaseDSN(), uid).status == "Error"; }))
        << service.Output();
    EXPECT_EQ(Library(service, uid).value("errorMessage", ""), c.message);
    const Stored refused = Read(testsupport::TestDatabaseDSN(), uid);
    EXPECT_EQ(refused.error_message, c.message);
    EXPECT_TRUE(refused.files.empty());
    ASSERT_EQ(Post(service, uid, "/medialib/" + LibraryID(service, uid) + "/meta-failures/log"), 200);
    EXPECT_TRUE(service.WaitOutput(fmt::format("媒体库ID: {}\n失败记录数: 0", LibraryID(service, uid))));

    // Nothing of the refusal was kept: one ordinary scan matches the film.
    tmdb.FailEveryRequest(std::nullopt);
    ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
    EXPECT_TRUE(Eventually([&] { return StoredAs(uid, kFilm, "Movie"); })) << service.Output();
    EXPECT_EQ(Read(testsupport::TestDatabaseDSN(), uid).error_message, "");
  }
}

TEST(FaultE2E, AStatementTimeoutUnderAHeldLockBlamesNoFile) {
  const std::string uid = "statement-timeout";
  const std::string episode = "/TV/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  Place(home.path() + "/" + uid, episode, "feature.mkv");
  ServiceProcess::Env env = ServiceEnv(tmdb, home.path());
  env["POSTGRES_DSN"] = testsupport::TestDatabaseDSN() + " statement_timeout=1000";
  ServiceProcess service(env);
  ASSERT_TRUE(service.WaitReady()) << service.Output();

  // The build reads the catalogue for the series once TMDB answered; by
  // then another client holds the table.
  tmdb.Hold("/search/tv");
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/TV"})"), 200);
  tmdb.WaitForRequests("/search/tv", 1);
  pqxx::connection locker(testsupport::TestDatabaseDSN());
  auto lock = std::make_unique<pqxx::work>(locker);
  lock->exec("LOCK TABLE media_items IN ACCESS EXCLUSIVE MODE");
  tmdb.Release("/search/tv");

  // Read beside the locked table: the library row only.
  ASSERT_TRUE(service.WaitOutput("57014", std::chrono::seconds(30))) << service.Output();
  ASSERT_TRUE(Eventually([&] { return LibraryRow(testsupport::TestDatabaseDSN(), uid).first == "Error"; }))
      << service.Output();
  EXPECT_NE(LibraryRow(testsupport::TestDatabaseDSN(), uid).second.find("statement timeout"), std::string::npos)
      << LibraryRow(testsupport::TestDatabaseDSN(), uid).second;
  lock->abort();
  ASSERT_EQ(Post(service, uid, "/medialib/" + LibraryID(service, uid) + "/meta-failures/log"), 200);
  EXPECT_TRUE(service.WaitOutput(fmt::format("媒体库ID: {}\n失败记录数: 0", LibraryID(service, uid))));

  EXPECT_TRUE(Eventually([&] { return StoredAs(uid, episode, "Episode"); })) << service.Output();
}

// The file fails as placed, then changes; the next ordinary pass stores it.
TEST(FaultE2E, AFailedFileThatChangesIsStoredByTheNextOrdinaryPass) {
  struct Case {
    const char* name;
    std::string failing;  // the bytes the first pass sees
  } cases[] = {
      {"unplayable file replaced", Contents(testsupport::TestVideo("text.mp4"))},
      {"half-copied file completed", Contents(testsupport::TestVideo("feature.mkv")).substr(0, 512)},
      // A download that reserved its whole size first: only the times change.
      {"pre-allocated download completed", std::string(Contents(testsupport::TestVideo("feature.mkv")).size(), '\0')},
  };
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service of its own, so that its output holds this case's records only.
    ServiceProcess service(ServiceEnv(tmdb, home.path()));
    ASSERT_TRUE(service.WaitReady()) << service.Output();
    const std::string uid = fmt::format("changed-{}", n++);
    const std::string file = home.path() + "/" + uid + kFilm;
    fs::create_directories(fs::path(file).parent_path());
    Overwrite(file, c.failing);
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Movies"})"), 200);
    ASSERT_TRUE(Eventually([&] { return PrintedFailures(service, uid, kFilm, 1) > 0; })) << service.Output();

    Overwrite(file, Contents(testsupport::TestVideo("feature.mkv")));
    ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
    EXPECT_TRUE(Eventually([&] { return StoredAs(uid, kFilm, "Movie"); })) << service.Output();
  }
}

TEST(FaultE2E, AFilmCopiedOverWithAnOlderTimeIsReadAgain) {
  const std::string uid = "copied-over";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string file = home.path() + "/" + uid + kFilm;
  Place(home.path() + "/" + uid, kFilm, "feature.mkv");
  SetModTime(file, 2020);
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Movies"})"), 200);
  ASSERT_TRUE(Eventually([&] { return StoredAs(uid, kFilm, "Movie"); })) << service.Output();
  const int64_t before = Read(testsupport::TestDatabaseDSN(), uid).sizes[kFilm];

  // cp -p of another cut: another size, an older time, the folder untouched.
  const std::string other = Contents(testsupport::TestVideo("extended.mkv"));
  ASSERT_NE(static_cast<int64_t>(other.size()), before);
  Overwrite(file, other);
  SetModTime(file, 2019);
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  EXPECT_TRUE(Eventually([&] {
    return Read(testsupport::TestDatabaseDSN(), uid).sizes[kFilm] == static_cast<int64_t>(other.size());
  })) << service.Output();
}

TEST(FaultE2E, ClearedFailuresAreTriedByTheNextOrdinaryPass) {
  const std::string uid = "cleared";
  const std::string junk = "/Movies/Broken (2001).mkv";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  Place(home.path() + "/" + uid, kFilm, "feature.mkv");
  Place(home.path() + "/" + uid, junk, "text.mp4");
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Movies"})"), 200);
  ASSERT_TRUE(Eventually([&] { return StoredAs(uid, kFilm, "Movie"); })) << service.Output();
  ASSERT_EQ(PrintedFailures(service, uid, junk, 1), 1u) << service.Output();

  auto cleared = service.Client().Delete("/medialib/" + LibraryID(service, uid) + "/meta-failures", testing::User(uid));
  ASSERT_TRUE(cleared);
  ASSERT_EQ(cleared->status, 200);
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  // Tried again: the file failed anew and has a record once more.
  EXPECT_TRUE(Eventually([&] { return PrintedFailures(service, uid, junk, 1) >= 2; })) << service.Output();
}

}  // namespace fault_test_cc
}  // namespace
}  // namespace app
