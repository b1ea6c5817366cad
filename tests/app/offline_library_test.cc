// A library on a bad day, through the real binary and PostgreSQL: a share
// that is not mounted, and files that are renamed or moved. What the user
// set on an item stays with it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pqxx/pqxx>
#include <string>
#include <thread>

#include "app/service_process.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ServiceProcess;
using testsupport::Eventually;

httplib::Headers User(const std::string& uid) { return {{"X-Wq-User-Id", uid}, {"X-Wq-Device-Id", "d1"}}; }

void PlaceVideo(const std::string& target, const char* source) {
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(testsupport::TestVideo(source), target);
}

// A folder bound over another for the life of the guard.
class BindMount {
 public:
  // The error of mount(2); 0 when mounted.
  int Mount(const std::string& source, const std::string& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return errno;
    target_ = target;
    return 0;
  }
  void Unmount() {
    if (!target_.empty()) {
      EXPECT_EQ(::umount2(target_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
    target_.clear();
  }
  ~BindMount() { Unmount(); }

 private:
  std::string target_;
};

class OfflineLibraryE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmdb_ = new testsupport::FakeTMDB();
    home_ = new testsupport::TempDir();
    service_ = new ServiceProcess({{"TMDB_BASE_URL", tmdb_->BaseURL()},
                                   {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                                   {"ZEQ_MOVIE_HOME_ROOT", home_->path()}});
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    delete service_;
    delete home_;
    delete tmdb_;
  }

  static std::string Home(const std::string& uid) { return home_->path() + "/" + uid; }
  static util::Json Get(const std::string& uid, const std::string& path) {
    auto res = service_->Client().Get(path, User(uid));
    if (!res || res->status != 200) return util::Json();
    return util::Json::parse(res->body);
  }
  static int Send(const std::string& method, const std::string& uid, const std::string& path,
                  const std::string& body = "") {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = User(uid);
    req.body = body;
    req.set_header("Content-Type", "application/json");
    auto res = service_->Client().send(req);
    return res ? res->status : 0;
  }
  static util::Json Library(const std::string& uid) {
    util::Json libraries = Get(uid, "/medialib");
    return libraries.is_array() && libraries.size() == 1 ? libraries[0] : util::Json::object();
  }
  // Waits for the library's status and answers the library as read then.
  static util::Json WaitStatus(const std::string& uid, const std::string& status) {
    util::Json library;
    EXPECT_TRUE(Eventually([&] {
      library = Library(uid);
      return library.value("status", "") == status;
    })) << Library(uid).dump()
        << service_->Output();
    return library;
  }
  // The id of the file row at the path, 0 when none.
  static uint64_t IdAt(const std::string& uid, const std::string& path) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::nontransaction tx(conn);
    auto rows = tx.exec_params(
        "SELECT id FROM media_items WHERE user_id = $1 AND path = $2 AND item_type IN ('Movie', 'Episode', 'Video')",
        uid, path);
    return rows.size() == 1 ? rows[0][0].as<uint64_t>() : 0;
  }
  static void Sql(const std::string& statement) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::nontransaction(conn).exec(statement);
  }
  // Progress watched to the end, then 7 seconds in (the completion stays),
  // and a favourite.
  static void SetStates(const std::string& uid, uint64_t id) {
    const std::string item = "/media/" + std::to_string(id);
    const int64_t duration = Get(uid, item)["durationSeconds"].get<int64_t>();
    ASSERT_EQ(Send("PATCH", uid, item + "/watch-state", fmt::format(R"({{"progressSeconds":{}}})", duration)), 200);
    ASSERT_EQ(Send("PATCH", uid, item + "/watch-state", R"({"progressSeconds":7})"), 200);
    ASSERT_EQ(Send("PUT", uid, item + "/favorite"), 200);
    util::Json state = Get(uid, item)["state"];
    ASSERT_EQ(state["progressSeconds"], 7) << state.dump();
    ASSERT_FALSE(state["completedAt"].is_null()) << state.dump();
    ASSERT_EQ(state["isFavorite"], true);
  }
  static void MatchByHand(const std::string& uid, uint64_t id) {
    ASSERT_EQ(
        Send("POST", uid, "/media/manual-scrape/movie", fmt::format(R"({{"mediaId":{},"movieTmdbId":"550"}})", id)),
        200);
    // The match runs as a task of its own.
    ASSERT_TRUE(Eventually([&] { return Get(uid, "/media/" + std::to_string(id))["tmdbId"] == "550"; }));
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  static testsupport::FakeTMDB* tmdb_;
  static testsupport::TempDir* home_;
  static ServiceProcess* service_;
};
testsupport::FakeTMDB* OfflineLibraryE2E::tmdb_ = nullptr;
testsupport::TempDir* OfflineLibraryE2E::home_ = nullptr;
ServiceProcess* OfflineLibraryE2E::service_ = nullptr;

TEST_F(OfflineLibraryE2E, AnUnmountedShareKeepsItsItemsUntilItIsBack) {
  struct Case {
    const char* user;
    std::string library;  // the library folder
    std::string mount;    // the mount point, the library folder or below it
    bool scheduled;       // the passes come by the scan interval, else by request
  };
  const Case cases[] = {
      {"offline-root-scheduled", "/Share", "/Share", true},
      {"offline-root-requested", "/Media", "/Media", false},
      {"offline-sub-scheduled", "/Library", "/Library/Share", true},
      {"offline-sub-requested", "/Videos", "/Videos/Films", false},
  };
  testsupport::TempDir shares;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string source = shares.path() + "/" + uid;
    PlaceVideo(source + "/Fight Club (1999).mkv", "feature.mkv");
    PlaceVideo(source + "/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
    const bool below = c.mount != c.library;
    if (below) PlaceVideo(Home(uid) + c.library + "/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
    fs::create_directories(Home(uid) + c.mount);
    BindMount share;
    if (int error = share.Mount(source, Home(uid) + c.mount); error != 0) {
      GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
    }
    ASSERT_EQ(Send("POST", uid, "/medialib", util::Json{{"path", c.library}}.dump()), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.mount + "/Clips/VID_20240101_101010.mp4") != 0; }));
    util::Json library = WaitStatus(uid, "Idle");
    const std::string id = library["id"].dump();
    const std::string film = c.mount + "/Fight Club (1999).mkv";
    const std::string clip = c.mount + "/Clips/VID_20240101_101010.mp4";
    const uint64_t film_id = IdAt(uid, film);
    const uint64_t clip_id = IdAt(uid, clip);
    ASSERT_NE(film_id, 0u);
    SetStates(uid, film_id);
    SetStates(uid, clip_id);
    MatchByHand(uid, clip_id);
    const util::Json film_before = Get(uid, "/media/" + std::to_string(film_id));
    const util::Json clip_before = Get(uid, "/media/" + std::to_string(clip_id));
    auto pass = [&] {
      if (c.scheduled) return;
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    };
    if (c.scheduled) {
      // Passes every second from the next one on, without a request.
      Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " + id);
      ASSERT_TRUE(Library(uid).is_object());
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    }
    // Beside the share, the library goes on as usual.
    if (below) PlaceVideo(Home(uid) + c.library + "/Local/VID_20240101_121212.mp4", "sdr_h264.mp4");

    share.Unmount();
    ASSERT_TRUE(fs::is_empty(Home(uid) + c.mount));
    const std::string message = "folder is empty or not mounted, its items are kept: " + c.mount;
    size_t logged = 0;
    for (int round = 0; round < 3; ++round) {
      pass();
      library = WaitStatus(uid, "Error");
      EXPECT_EQ(library["errorMessage"], "Scan failed: " + message);
      EXPECT_EQ(Get(uid, "/media/" + std::to_string(film_id)), film_before);
      EXPECT_EQ(Get(uid, "/media/" + std::to_string(clip_id)), clip_before);
      if (c.scheduled) std::this_thread::sleep_for(std::chrono::seconds(2));  // two more passes
      // Said by the first pass that found the folder empty, not again.
      if (round == 0) logged = Count(service_->Output(), message);
    }
    EXPECT_GE(logged, 1u);
    EXPECT_EQ(Count(service_->Output(), message), logged) << service_->Output();
    if (below) {
      EXPECT_NE(IdAt(uid, c.library + "/Local/VID_20240101_121212.mp4"), 0u);
      EXPECT_NE(IdAt(uid, c.library + "/Local/VID_20240101_111111.mp4"), 0u);
    }

    ASSERT_EQ(share.Mount(source, Home(uid) + c.mount), 0);
    pass();
    library = WaitStatus(uid, "Idle");
    EXPECT_EQ(library["errorMessage"], "");
    EXPECT_EQ(IdAt(uid, film), film_id);
    EXPECT_EQ(Get(uid, "/media/" + std::to_string(film_id)), film_before);
    EXPECT_EQ(Get(uid, "/media/" + std::to_string(clip_id)), clip_before);
    if (c.scheduled) Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 300}' WHERE id = " + id);
  }
}

TEST_F(OfflineLibraryE2E, RenamedAndMovedFilesKeepWhatTheUserSet) {
  const std::string uid = "offline-moves";
  struct Case {
    const char* name;
    std::string from;
    const char* source;
    std::string to;
    bool by_hand;  // matched by hand before the move
    const char* type;
    const char* tmdb_id;
  };
  const Case cases[] = {
      {"a film renamed", "/Media/Films/Fight Club (1999).mkv", "feature.mkv", "/Media/Films/Fight.Club.1999.mkv", false,
       "Movie", "550"},
      {"a film matched by hand renamed", "/Media/Films/Home Movie (2001).mkv", "feature.mkv",
       "/Media/Films/Home Movie Extended (2001).mkv", true, "Movie", "550"},
      {"an episode moved to another season folder", "/Media/Shows/Game of Thrones/Season 2/Game.of.Thrones.S01E02.mkv",
       "sdr_h264.mp4", "/Media/Shows/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv", false, "Episode", ""},
      {"a clip moved into a sub-folder", "/Media/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4",
       "/Media/Clips/2024/VID_20240101_101010.mp4", false, "Video", ""},
  };
  for (const Case& c : cases) PlaceVideo(Home(uid) + c.from, c.source);
  PlaceVideo(Home(uid) + "/Media/Clips/VID_20240101_111111.mp4", "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, "/Media/Clips/VID_20240101_111111.mp4") != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();

  std::vector<util::Json> before;
  for (const Case& c : cases) {
    const uint64_t item = IdAt(uid, c.from);
    ASSERT_NE(item, 0u) << c.name;
    if (c.by_hand) MatchByHand(uid, item);
    SetStates(uid, item);
    before.push_back(Get(uid, "/media/" + std::to_string(item)));
    ASSERT_EQ(before.back()["itemType"], c.type) << c.name << before.back().dump();
  }
  for (const Case& c : cases) {
    fs::create_directories(fs::path(Home(uid) + c.to).parent_path());
    fs::rename(Home(uid) + c.from, Home(uid) + c.to);
  }
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, cases[0].to) != 0 && IdAt(uid, cases[3].to) != 0; }))
      << service_->Output();
  WaitStatus(uid, "Idle");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const uint64_t item = before[i]["id"].get<uint64_t>();
    EXPECT_EQ(IdAt(uid, c.to), item);
    EXPECT_EQ(IdAt(uid, c.from), 0u);
    const util::Json after = Get(uid, "/media/" + std::to_string(item));
    EXPECT_EQ(after["path"], c.to);
    for (const char* kept : {"state", "itemType", "tmdbId", "title", "parentTmdbId", "topTmdbId"}) {
      EXPECT_EQ(after[kept], before[i][kept]) << kept;
    }
    if (*c.tmdb_id) {
      EXPECT_EQ(after["tmdbId"], c.tmdb_id);
    }
  }
}

}  // namespace
}  // namespace app
