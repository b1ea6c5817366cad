// Scans through the real binary while TMDB answers one title badly and
// every other request well: the file of that title alone fails, the rest of
// the pass goes on, and the file is tried again later without the user. A
// language refresh, which looks at no file, cures no library's error.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "support/bind_mount.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace answer_fault_test_cc {

namespace fs = std::filesystem;
using testing::Library;
using testing::LibraryID;
using testing::Place;
using testing::Post;
using testing::PrintedFailures;
using testing::Read;
using testing::ServiceEnv;
using testing::ServiceProcess;
using testing::Stored;
using testsupport::Eventually;
using testsupport::TMDBFailure;

// The film of the library at /Media.
constexpr char kMediaFilm[] = "/Media/Movies/Fight Club (1999).mkv";
constexpr char kEpisode[] = "/Media/TV/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
constexpr char kOldClip[] = "/Media/Movies/VID_20230101_090000.mp4";
constexpr char kNewClip[] = "/Media/Movies/VID_20240101_101010.mp4";
const testsupport::TMDBMatch kFilmSearch{.query = "Fight Club"};

// The film's search answer with a lone surrogate escape in the overview.
constexpr char kLoneSurrogateSearch[] =
    R"({"page":1,"total_pages":1,"total_results":1,"results":[{"id":550,"title":"Fight Club",)"
    R"("original_title":"Fight Club","release_date":"1999-10-15","popularity":61.4,"vote_average":8.4,)"
    R"("vote_count":26280,"genre_ids":[18],"overview":"A ticking-time-bomb insomniac \ud83d..."}]})";

// The same in zh-CN: Chinese text beside the lone surrogate escape.
constexpr char kChineseLoneSurrogateSearch[] =
    R"({"page":1,"total_pages":1,"total_results":1,"results":[{"id":550,"title":"搏击俱乐部",)"
    R"("original_title":"Fight Club","release_date":"1999-10-15","popularity":61.4,"vote_average":8.4,)"
    R"("vote_count":26280,"genre_ids":[18],"overview":"一个失眠的上班族 \ud83d……"}]})";

size_t FilmSearches(const testsupport::FakeTMDB& tmdb) {
  size_t n = 0;
  for (const auto& request : tmdb.Requests("/search/movie")) n += request.query.at("query") == "Fight Club";
  return n;
}

bool Idle(const std::string& uid) { return Read(testsupport::TestDatabaseDSN(), uid).status == "Idle"; }

TEST(AnswerFaultE2E, OneBadAnswerFailsItsFileAloneAndThePassGoesOn) {
  struct Case {
    const char* name;
    std::optional<TMDBFailure> refusal;  // of the film's search; none: `answer` is its search answer
    const char* answer = nullptr;
  } cases[] = {
      {"403 html page", TMDBFailure::kForbiddenHTML},
      {"404 html page", TMDBFailure::kNotFoundHTML},
      {"json 404", TMDBFailure::kNotFound},
      {"200 html page", TMDBFailure::kOkHTML},
      {"200 without results", TMDBFailure::kEmptyObject},
      {"lone surrogate in an overview", std::nullopt, kLoneSurrogateSearch},
      {"lone surrogate beside Chinese text", std::nullopt, kChineseLoneSurrogateSearch},
  };
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service of its own: its TMDB cache starts empty.
    ServiceProcess service(ServiceEnv(tmdb, home.path()));
    ASSERT_TRUE(service.WaitReady()) << service.Output();
    const std::string uid = fmt::format("bad-answer-{}", n++);
    const std::string user_home = home.path() + "/" + uid;
    Place(user_home, kEpisode, "feature.mkv");
    Place(user_home, kOldClip, "sdr_h264.mp4");
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Media"})"), 200);
    ASSERT_TRUE(Eventually([&] { return Idle(uid) && Read(testsupport::TestDatabaseDSN(), uid).files.size() == 2; }))
        << service.Output();

    // The film arrives with a new clip of its folder while a clip goes.
    if (c.refusal) {
      tmdb.SetFailure("/search/movie", *c.refusal, kFilmSearch);
    } else {
      tmdb.SetJSON("/search/movie", c.answer, kFilmSearch);
    }
    Place(user_home, kMediaFilm, "feature.mkv");
    Place(user_home, kNewClip, "sdr_h264.mp4");
    fs::remove(user_home + kOldClip);
    ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
    ASSERT_TRUE(Eventually([&] {
      Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
      return stored.status == "Idle" && !stored.files.contains(kOldClip) && stored.files.contains(kNewClip);
    })) << service.Output();

    const Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
    EXPECT_EQ(stored.error_message, "");
    EXPECT_EQ(Library(service, uid).value("errorMessage", "?"), "");
    EXPECT_EQ(stored.types.at(kEpisode), "Episode");
    EXPECT_EQ(stored.types.at(kNewClip), "Video");
    const std::vector<std::string> failures = PrintedFailures(service, uid);
    if (c.refusal) {
      EXPECT_FALSE(stored.files.contains(kMediaFilm));
      ASSERT_EQ(failures.size(), 1u) << service.Output();
      EXPECT_TRUE(failures[0].starts_with(fmt::format("path={} fail_count=1 ", kMediaFilm))) << failures[0];
      EXPECT_NE(failures[0].find("TMDB's answer to this request could not be used"), std::string::npos) << failures[0];
    } else {
      EXPECT_EQ(stored.types.at(kMediaFilm), "Movie");
      EXPECT_TRUE(failures.empty()) << service.Output();
    }
    EXPECT_EQ(service.Output().find("rejected the API key"), std::string::npos) << service.Output();
    EXPECT_EQ(service.Output().find("check TMDB_BASE_URL"), std::string::npos) << service.Output();
    EXPECT_EQ(FilmSearches(tmdb), 1u);
    tmdb.ClearRequests();
  }
}

// Every search refused alike, while /configuration answers as it should:
// TMDB's fault, however well the check of TMDB as a whole went. No file is
// blamed, and once TMDB answers, the passes that follow on their own store
// the files.
TEST(AnswerFaultE2E, EverySearchRefusedAlikeIsTMDBsFault) {
  struct Case {
    const char* name;
    bool proxy;           // every request but /configuration refused; else every search
    TMDBFailure refusal;  // what answers them
    const char* named;    // in the library's message
  } cases[] = {
      {"proxy answering only /configuration", true, TMDBFailure::kForbiddenHTML, "403 with a page that is not JSON"},
      {"every search a json 404", false, TMDBFailure::kNotFound, "404 with TMDB's error status_code 34"},
  };
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceProcess service(ServiceEnv(tmdb, home.path()));
    ASSERT_TRUE(service.WaitReady()) << service.Output();
    const std::string uid = fmt::format("refused-alike-{}", n++);
    const std::string user_home = home.path() + "/" + uid;
    const std::vector<std::string> films = {"/Media/Movies/Fight Club (1999).mkv",
                                            "/Media/Movies/Film Number 1 (2020).mkv",
                                            "/Media/Movies/Film Number 2 (2021).mkv", kEpisode};
    for (const std::string& film : films) Place(user_home, film, "feature.mkv");
    if (c.proxy) {
      tmdb.FailEveryRequest(c.refusal, {"/configuration"});
    } else {
      tmdb.SetFailure("/search/movie", c.refusal);
      tmdb.SetFailure("/search/tv", c.refusal);
    }
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Media"})"), 200);
    ASSERT_TRUE(Eventually([&] { return Read(testsupport::TestDatabaseDSN(), uid).status == "Error"; }))
        << service.Output();
    const std::string message = Library(service, uid).value("errorMessage", "");
    EXPECT_NE(message.find("TMDB or the way to it refuses every search"), std::string::npos) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(message.find(testsupport::FakeTMDB::kAPIKey), std::string::npos) << message;
    EXPECT_TRUE(PrintedFailures(service, uid).empty()) << service.Output();
    EXPECT_TRUE(Read(testsupport::TestDatabaseDSN(), uid).files.empty());

    // TMDB answers again; no scan is asked for.
    if (c.proxy) {
      tmdb.FailEveryRequest(std::nullopt);
    } else {
      tmdb.SetJSON("/search/movie", testsupport::FakeSearchPage("movie", 1, 0, 1, 1));
      tmdb.SetJSON("/search/tv", testsupport::FakeSearchPage("tv", 1, 0, 1, 1));
    }
    ASSERT_TRUE(Eventually([&] {
      Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
      return stored.status == "Idle" && stored.files.size() == films.size();
    })) << service.Output();
    EXPECT_EQ(Library(service, uid).value("errorMessage", "?"), "");
    EXPECT_TRUE(PrintedFailures(service, uid).empty()) << service.Output();
  }
}

// The film's search is refused once; passes before the delay leave the
// film alone, the first one after it stores the film.
TEST(AnswerFaultE2E, AFileFailedByAnAnswerIsTriedAgainAfterTheDelay) {
  const std::string uid = "answer-retry";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string user_home = home.path() + "/" + uid;
  Place(user_home, kMediaFilm, "feature.mkv");
  tmdb.SetFailure("/search/movie", TMDBFailure::kForbiddenHTML, kFilmSearch);
  ServiceProcess::Env env = ServiceEnv(tmdb, home.path());
  env["ZEQ_MOVIE_ANSWER_RETRY_SECONDS"] = "12";
  ServiceProcess service(env);
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return PrintedFailures(service, uid).size() == 1; })) << service.Output();
  const auto failed_at = std::chrono::steady_clock::now();
  tmdb.SetJSON("/search/movie", kLoneSurrogateSearch, kFilmSearch);

  // Passes every second from now on, without a request.
  {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::nontransaction(conn).exec("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " +
                                    LibraryID(service, uid));
  }
  ASSERT_TRUE(Library(service, uid).is_object());
  // A pass that has work of its own before the delay leaves the film alone.
  Place(user_home, kNewClip, "sdr_h264.mp4");
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return Read(testsupport::TestDatabaseDSN(), uid).files.contains(kNewClip); }))
      << service.Output();
  if (std::chrono::steady_clock::now() - failed_at < std::chrono::seconds(10)) {
    EXPECT_FALSE(Read(testsupport::TestDatabaseDSN(), uid).files.contains(kMediaFilm));
    EXPECT_EQ(FilmSearches(tmdb), 1u);
  }

  ASSERT_TRUE(Eventually([&] {
    Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
    return stored.types.contains(kMediaFilm) && stored.types.at(kMediaFilm) == "Movie" && stored.status == "Idle";
  })) << service.Output();
  EXPECT_EQ(FilmSearches(tmdb), 2u);
  EXPECT_TRUE(PrintedFailures(service, uid).empty());
}

// A library in error beside a language change: the refresh rewrites the
// items' texts and leaves the error, since it did not look at the folder.
TEST(AnswerFaultE2E, ALanguageRefreshLeavesALibrarysError) {
  struct Case {
    const char* name;
    bool mounted;  // the library folder is a share bound over it
    const char* message;
  } cases[] = {
      {"share not mounted", true, "Scan failed: folder is not mounted, its items are kept: /Share"},
      {"folder gone", false, "Scan directory does not exist."},
  };
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uid = fmt::format("refresh-beside-error-{}", n++);
    const std::string folder = home.path() + "/" + uid + "/Share";
    testsupport::TempDir source;
    testsupport::BindMount share;
    fs::create_directories(folder);
    if (c.mounted) {
      if (int error = share.Mount(source.path(), folder); error != 0) {
        GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
      }
    }
    Place(home.path() + "/" + uid, "/Share/Films/Fight Club (1999).mkv", "feature.mkv");
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Share"})"), 200);
    ASSERT_TRUE(Eventually([&] { return Idle(uid) && Read(testsupport::TestDatabaseDSN(), uid).files.size() == 1; }))
        << service.Output();

    if (c.mounted) {
      share.Unmount();
    } else {
      fs::remove_all(folder);
    }
    ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return Read(testsupport::TestDatabaseDSN(), uid).status == "Error"; }))
        << service.Output();
    ASSERT_EQ(Library(service, uid).value("errorMessage", ""), c.message);

    tmdb.ClearRequests();
    auto changed = service.Client().Patch("/settings", testing::User(uid),
                                          n == 1 ? R"({"tmdbLanguage":"en-US"})" : R"({"tmdbLanguage":"ja-JP"})",
                                          "application/json");
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 200) << changed->body;
    // The refresh fetched the film again, then ended.
    ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/movie/550").empty(); })) << service.Output();
    ASSERT_TRUE(Eventually([&] {
      const std::string status = Library(service, uid).value("status", "");
      return status == "Error" || status == "Idle";
    })) << service.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Library(service, uid).value("status", ""), "Error");
    EXPECT_EQ(Library(service, uid).value("errorMessage", ""), c.message);
    EXPECT_EQ(Read(testsupport::TestDatabaseDSN(), uid).status, "Error");
    EXPECT_EQ(service.Output().find("媒体库恢复正常"), std::string::npos) << service.Output();
  }
}

}  // namespace answer_fault_test_cc
}  // namespace
}  // namespace app
