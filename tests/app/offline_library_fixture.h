#pragma once

// The service of the tests of libraries on bad days (shares away, disks
// replaced, files gone, moved or replaced): the real binary on PostgreSQL
// and the fake TMDB, with a short hold for the rows of files found gone,
// and what those tests ask of it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <pqxx/pqxx>
#include <string>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/occurrences.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app::testing {

namespace fs = std::filesystem;
using testsupport::Eventually;

inline void PlaceVideo(const std::string& target, const char* source) {
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(testsupport::TestVideo(source), target);
}

inline int64_t DeviceOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_dev) : -1;
}
inline int64_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_ino) : -1;
}

class OfflineLibraryE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmdb_ = new testsupport::FakeTMDB();
    home_ = new testsupport::TempDir();
    logs_ = new testsupport::TempDir();
    service_ = new ServiceProcess({{"TMDB_BASE_URL", tmdb_->BaseURL()},
                                   {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                                   {"ZEQ_MOVIE_HOME_ROOT", home_->path()},
                                   // One build at a time, so that a share can drop between two.
                                   {"ZEQ_MOVIE_SCAN_BUILD_AHEAD", "1"},
                                   {"ZEQ_MOVIE_GONE_FILE_HOLD_SECONDS", std::to_string(kHoldSeconds)},
                                   {"ZEQ_MOVIE_LOG_DIR", logs_->path()}});
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    delete service_;
    delete home_;
    delete logs_;
    delete tmdb_;
  }

  static std::string Home(const std::string& uid) { return home_->path() + "/" + uid; }
  static util::Json Get(const std::string& uid, const std::string& path) {
    auto res = service_->Client().Get(path, User(uid));
    if (!res || res->status != 200) return util::Json();
    return util::Json::parse(res->body);
  }
  // A JSON request of the user.
  static httplib::Result Call(const std::string& method, const std::string& uid, const std::string& path,
                              const std::string& body = "") {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = User(uid);
    req.body = body;
    req.set_header("Content-Type", "application/json");
    return service_->Client().send(req);
  }
  static int Send(const std::string& method, const std::string& uid, const std::string& path,
                  const std::string& body = "") {
    auto res = Call(method, uid, path, body);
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
  // How long the service holds the rows of files found gone.
  static constexpr int kHoldSeconds = 30;
  // The id of the file row at the path that is not held for a file found
  // gone, 0 when none.
  static uint64_t IdAt(const std::string& uid, const std::string& path) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::nontransaction tx(conn);
    auto rows = tx.exec_params(
        "SELECT id FROM media_items WHERE user_id = $1 AND path = $2 AND item_type IN ('Movie', 'Episode', 'Video') "
        "AND gone_at IS NULL",
        uid, path);
    return rows.size() == 1 ? rows[0][0].as<uint64_t>() : 0;
  }
  // How many of the rows of the ids the table holds, held ones included.
  static int64_t RowsInTable(const std::vector<uint64_t>& ids) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    std::string list;
    for (uint64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return pqxx::nontransaction(conn)
        .exec1("SELECT count(*) FROM media_items WHERE id IN (" + list + ")")[0]
        .as<int64_t>();
  }
  // The answers of the catalogue that list items, joined: lists, the TV and
  // continue lists, favourites, search, facets, the folder view and the
  // trash.
  static std::string Answers(const std::string& uid, const std::string& keyword) {
    std::string all;
    for (const std::string& path :
         {std::string("/media?pageSize=200"), std::string("/media?category=tv&pageSize=200"),
          std::string("/media?filter=continue&pageSize=200"), std::string("/media?filter=favorite&pageSize=200"),
          "/media/search?keyword=" + keyword, std::string("/media/facets"), std::string("/media/folders"),
          std::string("/media/trash")}) {
      auto res = service_->Client().Get(path, User(uid));
      EXPECT_TRUE(res && res->status == 200) << path << (res ? res->body : "");
      if (res) all += res->body;
    }
    return all;
  }
  static std::string IdKey(uint64_t id) { return fmt::format("\"id\":{},", id); }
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
  // The library of the user at the path; an empty object when none.
  static util::Json LibraryAt(const std::string& uid, const std::string& path) {
    for (const util::Json& library : Get(uid, "/medialib")) {
      if (library.value("path", "") == path) return library;
    }
    return util::Json::object();
  }
  static util::Json WaitStatusAt(const std::string& uid, const std::string& path, const std::string& status) {
    util::Json library;
    EXPECT_TRUE(Eventually([&] {
      library = LibraryAt(uid, path);
      return library.value("status", "") == status;
    })) << LibraryAt(uid, path).dump()
        << service_->Output();
    return library;
  }
  static util::Json Item(const std::string& uid, uint64_t id) { return Get(uid, "/media/" + std::to_string(id)); }
  // How often the list of the user's items names the path.
  static size_t Listed(const std::string& uid, const std::string& path) {
    auto res = service_->Client().Get("/media?pageSize=200", User(uid));
    if (!res || res->status != 200) return 0;
    return testsupport::Occurrences(res->body, util::Json(path).dump());
  }
  // A film the fake TMDB finds by its title, as long as feature.mkv.
  static void AddFilm(int id, const std::string& title, const std::string& date) {
    const std::string path = "/movie/" + std::to_string(id);
    tmdb_->SetJSON("/search/movie",
                   util::Json{{"page", 1},
                              {"total_pages", 1},
                              {"total_results", 1},
                              {"results",
                               {{{"id", id},
                                 {"title", title},
                                 {"original_title", title},
                                 {"release_date", date},
                                 {"popularity", 10},
                                 {"vote_count", 100}}}}}
                       .dump(),
                   testsupport::TMDBMatch{.query = title});
    tmdb_->SetJSON(path, util::Json{{"id", id}, {"title", title}, {"release_date", date}, {"runtime", 139}}.dump());
    tmdb_->SetJSON(path + "/alternative_titles", util::Json{{"id", id}, {"titles", util::Json::array()}}.dump());
    tmdb_->SetJSON(path + "/translations", util::Json{{"id", id}, {"translations", util::Json::array()}}.dump());
    tmdb_->SetJSON(path + "/credits",
                   util::Json{{"id", id}, {"cast", util::Json::array()}, {"crew", util::Json::array()}}.dump());
  }
  static testsupport::FakeTMDB* tmdb_;
  static testsupport::TempDir* home_;
  static testsupport::TempDir* logs_;  // the behaviour log's folder
  static ServiceProcess* service_;
};
inline testsupport::FakeTMDB* OfflineLibraryE2E::tmdb_ = nullptr;
inline testsupport::TempDir* OfflineLibraryE2E::home_ = nullptr;
inline testsupport::TempDir* OfflineLibraryE2E::logs_ = nullptr;
inline ServiceProcess* OfflineLibraryE2E::service_ = nullptr;

}  // namespace app::testing
