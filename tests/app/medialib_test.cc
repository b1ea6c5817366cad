// The /medialib routes end to end: the real binary, PostgreSQL, a temporary
// home with tiny real videos and the fake TMDB.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "app/status_stream_reader.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace medialib_test_cc {

namespace fs = std::filesystem;
using testing::kAllowedOrigin;
using testing::ServiceProcess;
using testing::StreamReader;
using testing::User;

using testsupport::Eventually;

// Changes the database behind the service's back, on a connection of its own. Without the commit,
// the transaction would be rolled back when tx goes out of scope. The statement is sent as it
// stands, so quoting is up to the caller, and a failing statement throws.
void Sql(const std::string& statement) {
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  pqxx::work tx(conn);
  tx.exec(statement);
  tx.commit();
}

// The environment of a service on the fake TMDB with a home of the test's,
// which admits the tests' origin.
ServiceProcess::Env ServiceEnvWithOrigin(const testsupport::FakeTMDB& tmdb, const std::string& home,
                                         const ServiceProcess::Env& extra = {}) {
  // The extra settings are handed on to the shared helper; the restart test uses them to switch on
  // the debug routes.
  ServiceProcess::Env env = testing::ServiceEnv(tmdb, home, extra);
  env.emplace("CORS_ALLOWED_ORIGINS", kAllowedOrigin);
  return env;
}

// One service, one fake TMDB and one home serve the whole suite. What keeps the tests apart is the
// user id each writes out for itself, such as "lib-fill", so a new test needs an id no other test
// uses; otherwise library counts and waits would see foreign data.
class MedialibE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The fake TMDB and the home come first because the environment of the process is built from
    // them.
    tmdb_ = new testsupport::FakeTMDB();
    home_ = new testsupport::TempDir();
    service_ = new ServiceProcess(ServiceEnvWithOrigin(*tmdb_, home_->path()));
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    // Stops the service before removing the home and the fake TMDB it runs against.
    delete service_;
    delete home_;
    delete tmdb_;
  }

  static std::string Home(const std::string& uid) { return home_->path() + "/" + uid; }
  // rel has no leading slash here, while the paths sent to the service mostly have one:
  // "Movies/a.mkv" on disk is "/Movies/a.mkv" in the catalogue. An existing file is overwritten,
  // which the replacement test depends on.
  static void Video(const std::string& uid, const std::string& rel, const char* source = "sdr_h264.mp4") {
    fs::path target = Home(uid) + "/" + rel;
    fs::create_directories(target.parent_path());
    fs::copy_file(testsupport::TestVideo(source), target, fs::copy_options::overwrite_existing);
  }
  static void Folder(const std::string& uid, const std::string& rel) { fs::create_directories(Home(uid) + "/" + rel); }

  // Any failure, from a lost connection to a status other than 200, becomes a null value. That
  // lets polling callers just try again, and lets a test check for a refusal with is_null. Use the
  // client directly where the status or the raw text matters.
  static util::Json Get(const std::string& uid, const std::string& path) {
    auto res = service_->Client().Get(path, User(uid));
    if (!res || res->status != 200) return util::Json();
    return util::Json::parse(res->body);
  }
  // Returns the raw result, so the caller has to check the status; several tests post in order to
  // be refused.
  static httplib::Result Post(const std::string& uid, const std::string& path, const std::string& body = "") {
    return service_->Client().Post(path, User(uid), body, "application/json");
  }
  static util::Json Libraries(const std::string& uid) { return Get(uid, "/medialib"); }
  // Creates the library and returns its id once its first pass is over.
  static uint64_t CreateIdle(const std::string& uid, const std::string& path) {
    // The path must be written the way the service lists it, since WaitIdle compares it as text. A
    // library posted as "Movies/" would be listed as "/Movies" and never be found under the first
    // spelling.
    auto res = Post(uid, "/medialib", util::Json{{"path", path}}.dump());
    EXPECT_EQ(res->status, 200) << res->body;
    return WaitIdle(uid, path);
  }
  // Polls the list until the library at this path is idle and has counted a video. Returns 0 if
  // that doesn't happen in time, besides marking the test as failed.
  static uint64_t WaitIdle(const std::string& uid, const std::string& path) {
    uint64_t id = 0;
    EXPECT_TRUE(Eventually([&] {
      for (const auto& library : Libraries(uid)) {
        // Being idle doesn't prove that a pass has run, so the count must be above zero too. A
        // library without any video would therefore wait until the time is up.
        if (library["path"] == path && library["status"] == "Idle" && library["videoCount"].get<int>() > 0) {
          id = library["id"].get<uint64_t>();
        }
      }
      // Zero stands for "not found yet", which works because the service has no library 0.
      return id != 0;
    })) << Libraries(uid).dump();
    return id;
  }
  // For a library that isn't the user's, the result is null rather than a list, because Get turns
  // the 404 into a null value.
  static util::Json Items(const std::string& uid, uint64_t id) {
    return Get(uid, "/medialib/" + std::to_string(id) + "/items")["items"];
  }

  static testsupport::FakeTMDB* tmdb_;
  static testsupport::TempDir* home_;
  static ServiceProcess* service_;
};
testsupport::FakeTMDB* MedialibE2E::tmdb_ = nullptr;
testsupport::TempDir* MedialibE2E::home_ = nullptr;
ServiceProcess* MedialibE2E::service_ = nullptr;

// Follows one film from the creation of its library to the catalogue, and checks that both lists
// speak of the same item.
TEST_F(MedialibE2E, CreatedLibraryFillsTheCatalogueOnItsFirstPass) {
  Video("lib-fill", "Movies/Fight Club (1999).mkv", "feature.mkv");
  // Sent without a leading slash, with a trailing one and with an empty name, to see how each is
  // put right: the library is listed as "/Movies" under the default name.
  auto res = Post("lib-fill", "/medialib", R"({"name":"","path":"Movies/"})");
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"code":200,"message":"Success"})");
  // The console line shows the name and the path as they were sent, before they are put into their
  // final form.
  EXPECT_TRUE(service_->WaitOutput("事件: 媒体库创建完成\n名称: \n路径: Movies/")) << service_->Output();

  uint64_t id = WaitIdle("lib-fill", "/Movies");
  // WaitIdle gives 0 after a timeout, and the id goes into the paths below.
  ASSERT_NE(id, 0u);
  util::Json libraries = Libraries("lib-fill");
  ASSERT_EQ(libraries.size(), 1u);
  EXPECT_EQ(libraries[0]["name"], "媒体库");
  EXPECT_EQ(libraries[0]["videoCount"], 1);
  util::Json items = Items("lib-fill", id);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["path"], "/Movies/Fight Club (1999).mkv");
  // The number comes from matching the title and year in the file name against the fake TMDB.
  EXPECT_EQ(items[0]["tmdbId"], "550");
  auto raw = service_->Client().Get("/medialib/" + std::to_string(id) + "/items", User("lib-fill"));
  // Looks at the raw text, because the order of the keys is to be kept: items first, libraryId
  // last. Position 0 means that the body starts with this text.
  EXPECT_EQ(raw->body.find(R"({"items":[)"), 0u);
  EXPECT_NE(raw->body.find(R"(],"libraryId":)" + std::to_string(id) + "}"), std::string::npos);
  EXPECT_EQ(Get("lib-fill", "/medialib/" + std::to_string(id))["path"], "/Movies");

  util::Json media = Get("lib-fill", "/media")["items"];
  ASSERT_EQ(media.size(), 1u) << media.dump();
  // The scan made one item, and the library's list and the media list both lead to it.
  EXPECT_EQ(media[0]["id"], items[0]["id"]);
  EXPECT_EQ(media[0]["tmdbId"], "550");
  // The catalogue's list of one library finds the library's folder.
  util::Json scoped = Get("lib-fill", "/media?source=library&libraryId=" + std::to_string(id))["items"];
  ASSERT_EQ(scoped.size(), 1u) << scoped.dump();
  // An unknown library is refused, which Get reports as null; an empty list would not pass.
  EXPECT_EQ(Get("lib-fill", "/media?source=library&libraryId=999999").is_null(), true);
}

// Sends a table of bad requests and compares status and error text, then makes sure that none of
// them changed a library. Two users are needed, so that an existing library can be tried by
// someone who doesn't own it.
TEST_F(MedialibE2E, ErrorAnswers) {
  Folder("lib-err", "Movies");
  Folder("lib-err", "Other");
  // Link points at Movies, so the two paths name the same folder on disk.
  fs::create_directory_symlink(Home("lib-err") + "/Movies", Home("lib-err") + "/Link");
  std::string file = Home("lib-err") + "/note.txt";
  std::ofstream(file) << "x";
  ASSERT_EQ(Post("lib-err", "/medialib", R"({"path":"/Movies"})")->status, 200);
  // The answer to a creation carries no id, so it is read from the list.
  uint64_t id = Libraries("lib-err")[0]["id"].get<uint64_t>();
  const std::string lib = "/medialib/" + std::to_string(id);
  Folder("lib-other", "Movies");
  ASSERT_EQ(Post("lib-other", "/medialib", R"({"path":"/Movies"})")->status, 200);
  // A real library of the other user. Requests for it must get the same 404 as an id that was
  // never given out.
  const std::string foreign = "/medialib/" + Libraries("lib-other")[0]["id"].dump();

  struct Case {
    const char* method;
    std::string path;
    std::string body;
    int status;
    // Left empty where the wording isn't pinned; a 400 is then checked for its prefix alone.
    std::string error;
  };
  // 200 arrays inside one another, each closed again, so the JSON itself is well formed.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The numbers probe the edges of integer types: 9223372036854775808 is 2 to the power of 63 and
  // 18446744073709551615 is 2 to the power of 64 less 1. Both are well-formed ids of no library,
  // so they give 404 and not 400. "/Movies/Action/.." is reduced to "/Movies" although Action
  // doesn't exist, and "/.." is reduced to the root. The debug routes answer 403 because this
  // service was started without the setting for them.
  const Case cases[] = {
      // 400: the body first, then the id.
      {"GET", "/medialib/abc", "", 400, "invalid request: id must be a non-negative integer"},
      {"GET", "/medialib/-1", "", 400, "invalid request: id must be a non-negative integer"},
      {"GET", "/medialib/1x/items", "", 400, "invalid request: id must be a non-negative integer"},
      {"POST", "/medialib", "", 400, ""},
      {"POST", "/medialib", "[1]", 400, "invalid request: request body must be a JSON object"},
      {"POST", "/medialib", R"({"path":5})", 400, "invalid request: path must be a string"},
      {"POST", "/medialib", R"({"path":"/Mo\u0000vies"})", 400,
       "invalid request: path must not contain NUL characters"},
      {"POST", "/medialib", R"({"name":"a\u0007b","path":"/Other"})", 400,
       "invalid request: name must not contain control characters"},
      {"POST", "/medialib", R"({"path":)" + deep + "}", 400, ""},
      {"PATCH", "/medialib/abc", R"({"path":"/x"})", 400, "invalid request: library path update is not supported"},
      {"PATCH", lib, R"({"name":7})", 400, "invalid request: name must be a string"},
      {"DELETE", lib + "/meta-failures/path", "", 400, ""},
      // 404.
      {"GET", "/medialib/0", "", 404, "library not found"},
      {"GET", "/medialib/18446744073709551615", "", 404, "library not found"},
      {"GET", "/medialib/99999999999999999999999", "", 404, "library not found"},
      {"DELETE", "/medialib/9223372036854775808", "", 404, "library not found"},
      {"POST", "/medialib/9223372036854775808/scan", "", 404, "library not found"},
      {"DELETE", "/medialib/999", "", 404, "library not found"},
      {"GET", foreign, "", 404, "library not found"},
      {"GET", foreign + "/items", "", 404, "library not found"},
      {"PATCH", foreign, R"({"name":"mine"})", 404, "library not found"},
      {"DELETE", foreign, "", 404, "library not found"},
      // Refused paths are the caller's errors.
      {"POST", "/medialib", "{}", 400, "invalid request: path is required"},
      {"POST", "/medialib", R"({"path":"  "})", 400, "invalid request: path is required"},
      {"POST", "/medialib", R"({"path":"/"})", 400, "invalid request: 扫描路径不能是根目录: /"},
      {"POST", "/medialib", R"({"path":"/.."})", 400, "invalid request: 扫描路径不能是根目录: /.."},
      {"POST", "/medialib", R"({"path":"/Movies/"})", 400,
       "invalid request: 路径已被其他媒体库使用: /Movies (媒体库ID: " + std::to_string(id) + ")"},
      {"POST", "/medialib", R"({"path":"/Movies/Action/.."})", 400,
       "invalid request: 路径已被其他媒体库使用: /Movies (媒体库ID: " + std::to_string(id) + ")"},
      // A folder reached through a link overlaps the library of its target.
      {"POST", "/medialib", R"({"path":"/Link"})", 400,
       "invalid request: 路径已被其他媒体库使用: /Link (媒体库ID: " + std::to_string(id) + ")"},
      {"POST", "/medialib", R"({"path":"/missing"})", 400, ""},
      {"POST", "/medialib", R"({"path":"/note.txt"})", 400,
       "invalid request: scan path is not directory: /note.txt: path is not a directory"},
      {"DELETE", lib + "/meta-failures/path", R"({"path":"   "})", 400, "invalid request: path is required"},
      // A library without a runner is none of the user's.
      {"POST", "/medialib/999/scan", "", 404, "library not found"},
      {"POST", foreign + "/scan", "", 404, "library not found"},
      {"POST", "/medialib/999/meta-failures/log", "", 404, "library not found"},
      {"DELETE", "/medialib/999/meta-failures", "", 404, "library not found"},
      {"PATCH", "/medialib/999", R"({"name":"x"})", 404, "library not found"},
      {"POST", "/medialib/debug/mediameta-cache-record/start", "", 403, "debug routes are disabled"},
      {"POST", "/medialib/debug/mediameta-cache-record/stop", "", 403, "debug routes are disabled"},
  };
  for (const Case& c : cases) {
    // The request is put together by hand so that any method, DELETE included, can carry a body
    // through the same code.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = User("lib-err");
    req.body = c.body;
    req.set_header("Content-Type", "application/json");
    auto client = service_->Client();
    auto res = client.send(req);
    ASSERT_TRUE(res) << c.method << " " << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body << " -> " << res->body;
    // With exceptions switched off, a body that isn't JSON gives a discarded value, so the checks
    // below fail with the text shown instead of the parser throwing.
    util::Json body = util::Json::parse(res->body, nullptr, false);
    EXPECT_EQ(body["code"], c.status) << res->body;
    EXPECT_EQ(body["message"], "") << res->body;
    // An error answer has code, message and error, but no data field.
    EXPECT_FALSE(body.contains("data")) << res->body;
    if (!c.error.empty()) {
      EXPECT_EQ(body["error"], c.error) << c.method << " " << c.path << " " << c.body;
    } else if (c.status == 400) {
      EXPECT_EQ(body["error"].get<std::string>().rfind("invalid request: ", 0), 0u) << res->body;
    }
  }
  // Nothing changed: each user keeps exactly the library made above.
  util::Json mine = Libraries("lib-err");
  // One library each, with path and name as created. This catches a creation that was answered
  // with an error but stored all the same, and a rename that went through to the foreign library.
  ASSERT_EQ(mine.size(), 1u) << mine.dump();
  EXPECT_EQ(mine[0]["path"], "/Movies");
  EXPECT_EQ(mine[0]["name"], "媒体库");
  EXPECT_EQ(Libraries("lib-other").size(), 1u);
  EXPECT_EQ(Libraries("lib-other")[0]["name"], "媒体库");
}

// Starts with a user who has no library, then takes one library through renaming, scanning,
// clearing its failure records and deletion.
TEST_F(MedialibE2E, ScanAllWithoutLibrariesAndRename) {
  auto none = Post("lib-none", "/medialib/scan");
  // Asking for a scan of everything with nothing to scan is a conflict, not a success with zero
  // work.
  EXPECT_EQ(none->status, 409);
  EXPECT_EQ(none->body, R"({"code":409,"message":"","error":"no scannable libraries found"})");

  Video("lib-rename", "Clips/a.mp4");
  uint64_t id = CreateIdle("lib-rename", "/Clips");
  const std::string lib = "/medialib/" + std::to_string(id);
  auto client = service_->Client();
  struct Case {
    const char* body;
    const char* name;
  };
  // The order matters. The first case sets "Clips"; the empty name, the missing name and the null
  // must then leave it alone. Two blanks are a name like any other and are stored untrimmed, so
  // that case comes last.
  const Case cases[] = {
      {R"({"name":"Clips"})", "Clips"},          {R"({"name":""})", "Clips"}, {R"({})", "Clips"},
      {R"({"name":null,"path":null})", "Clips"}, {R"({"name":"  "})", "  "},
  };
  for (const Case& c : cases) {
    auto res = client.Patch(lib, User("lib-rename"), c.body, "application/json");
    EXPECT_EQ(res->status, 200) << c.body << res->body;
    EXPECT_EQ(Get("lib-rename", lib)["name"], c.name) << c.body;
  }
  EXPECT_EQ(Post("lib-rename", "/medialib/scan")->status, 200);
  EXPECT_EQ(Post("lib-rename", lib + "/meta-failures/log")->status, 200);
  EXPECT_EQ(client.Delete(lib + "/meta-failures", User("lib-rename"))->status, 200);
  // This DELETE names the file in its body, as a path inside the user's home.
  EXPECT_EQ(
      client.Delete(lib + "/meta-failures/path", User("lib-rename"), R"({"path":"/Clips/a.mp4"})", "application/json")
          ->status,
      200);
  // Waiting for this line shows that the call reached this library and this path, which the status
  // alone wouldn't tell.
  EXPECT_TRUE(service_->WaitOutput("事件: 媒体库单条元数据失败记录清理完成\n媒体库ID: " + std::to_string(id) +
                                   "\n路径: /Clips/a.mp4"))
      << service_->Output();

  auto deleted = client.Delete(lib, User("lib-rename"));
  EXPECT_EQ(deleted->status, 200);
  EXPECT_TRUE(Libraries("lib-rename").empty());
  // A deleted library is gone from the list and can't be read by its id any longer.
  EXPECT_EQ(client.Get(lib, User("lib-rename"))->status, 404);
}

// Creating a library on a parent folder takes over the libraries below it. The items found by the
// two smaller libraries must live on under the same ids, since anything tied to an item hangs on
// its id.
TEST_F(MedialibE2E, MergeKeepsTheCatalogueItems) {
  Video("lib-merge", "Media/A/Fight Club (1999).mkv", "feature.mkv");
  Video("lib-merge", "Media/B/VID_20240101_101010.mp4");
  uint64_t a = CreateIdle("lib-merge", "/Media/A");
  uint64_t b = CreateIdle("lib-merge", "/Media/B");
  // Collected as sets, so the comparison below doesn't depend on the order in which either list is
  // sent.
  std::set<uint64_t> before;
  for (uint64_t id : {a, b}) {
    for (const auto& item : Items("lib-merge", id)) before.insert(item["id"].get<uint64_t>());
  }
  // Two different ids are needed here; with fewer, the comparison afterwards would prove little.
  ASSERT_EQ(before.size(), 2u);

  uint64_t merged = CreateIdle("lib-merge", "/Media");
  util::Json libraries = Libraries("lib-merge");
  ASSERT_EQ(libraries.size(), 1u) << libraries.dump();
  // The merged library is a new one with a higher id. It doesn't continue one of the old two.
  EXPECT_GT(merged, b);
  std::set<uint64_t> after;
  for (const auto& item : Items("lib-merge", merged)) after.insert(item["id"].get<uint64_t>());
  // Equal sets mean that no item was lost, added or made again under a new id.
  EXPECT_EQ(after, before);
  EXPECT_EQ(service_->Client().Get("/medialib/" + std::to_string(a), User("lib-merge"))->status, 404);
}

// Two requests for overlapping folders are sent at the same moment. Whichever wins, exactly one
// library may be left.
TEST_F(MedialibE2E, ConcurrentCreatesOfOverlappingFoldersNeverBothStand) {
  struct Case {
    const char* user;
    const char* first;
    const char* second;
  };
  // The same path twice, the same path spelled differently, and a folder inside the other. In the
  // last pair the outcome depends on which request comes first.
  const Case cases[] = {
      {"lib-race-1", "/Movies", "/Movies"},
      {"lib-race-2", "/Movies", "/Movies/"},
      {"lib-race-3", "/Movies", "/Movies/Sub"},
  };
  for (const Case& c : cases) {
    Folder(c.user, "Movies/Sub");
    int statuses[2] = {0, 0};
    // Each thread writes to its own array element, and both are joined before the values are read,
    // so no lock is needed.
    std::thread first([&] { statuses[0] = Post(c.user, "/medialib", util::Json{{"path", c.first}}.dump())->status; });
    std::thread second([&] { statuses[1] = Post(c.user, "/medialib", util::Json{{"path", c.second}}.dump())->status; });
    first.join();
    second.join();
    util::Json libraries = Libraries(c.user);
    // Checked before the statuses, because the lines below look at the library in first place.
    ASSERT_EQ(libraries.size(), 1u) << c.user << libraries.dump();
    // 600 is 200 + 400, so the loser must have been refused with a 400. A 500 for one of them
    // would give 700 and fail, and two successes fail the first half of the test.
    bool one_failed = (statuses[0] == 200) != (statuses[1] == 200) && statuses[0] + statuses[1] == 600;
    // A parent made after its child absorbs it, leaving the parent alone.
    bool absorbed = statuses[0] == 200 && statuses[1] == 200 && libraries[0]["path"] == "/Movies" &&
                    std::string(c.second) == "/Movies/Sub";
    EXPECT_TRUE(one_failed || absorbed) << c.user << " " << statuses[0] << " " << statuses[1];
  }
}

TEST_F(MedialibE2E, NewLanguageStartsALanguageRefresh) {
  // Changing the metadata language in the settings has to fetch the metadata again for libraries
  // that already exist.
  Video("lib-lang", "Films/Fight Club (1999).mkv", "feature.mkv");
  uint64_t id = CreateIdle("lib-lang", "/Films");
  ASSERT_EQ(Items("lib-lang", id)[0]["tmdbId"], "550");
  // Searches the requests recorded by the fake TMDB for this film in English. The record is shared
  // by the suite, so another test that fetches film 550 in en-US beforehand would break the check
  // that follows.
  auto english = [] {
    for (const auto& r : tmdb_->Requests("/movie/550")) {
      auto lang = r.query.find("language");
      if (lang != r.query.end() && lang->second == "en-US") return true;
    }
    return false;
  };
  // Shows that the first scan used another language, so that a later request in English can only
  // come from the change.
  ASSERT_FALSE(english());
  auto res = service_->Client().Patch("/settings", User("lib-lang"), R"({"tmdbLanguage":"en-US"})", "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  // The settings call returns before the refresh has asked for anything, so the request has to be
  // waited for.
  EXPECT_TRUE(Eventually(english)) << service_->Output();
  // A user without any library changes the language all the same.
  auto alone =
      service_->Client().Patch("/settings", User("lib-lang-none"), R"({"tmdbLanguage":"ja-JP"})", "application/json");
  EXPECT_EQ(alone->status, 200) << alone->body;
}

// A new listener first gets the present state of each library and after that the changes as they
// happen. The test reads both parts from one open stream.
TEST_F(MedialibE2E, StatusStreamSendsSnapshotsThenLiveChangesInOrder) {
  Video("lib-stream", "A/a.mp4");
  Video("lib-stream", "B/b.mp4");
  // The order of creation is the order in which the snapshots are expected.
  uint64_t a = CreateIdle("lib-stream", "/A");
  uint64_t b = CreateIdle("lib-stream", "/B");
  // The origin is the one the service was told to accept, so the stream's headers can be checked
  // for it.
  StreamReader reader(service_->port(), "lib-stream", {{"Origin", kAllowedOrigin}});
  // One snapshot for each of the two libraries. Nothing is running, so no further event is
  // expected until the scan below.
  ASSERT_TRUE(Eventually([&] { return reader.Events().size() >= 2; })) << reader.Body();
  std::vector<util::Json> snapshots = reader.Events();
  EXPECT_EQ(snapshots[0]["libraryId"], a);
  EXPECT_EQ(snapshots[1]["libraryId"], b);
  EXPECT_EQ(snapshots[0]["status"], "Idle");
  EXPECT_EQ(snapshots[0]["library"]["path"], "/A");
  EXPECT_EQ(snapshots[0]["library"]["videoCount"], 1);

  httplib::Headers headers = reader.Headers();
  EXPECT_EQ(reader.Status(), 200);
  // Looks up a header of the stream's answer by name; a missing one gives an empty string, so the
  // comparison fails plainly.
  auto header = [&](const char* name) { return std::string(httplib::detail::get_header_value(headers, name, 0, "")); };
  EXPECT_EQ(header("Content-Type"), "text/event-stream");
  EXPECT_EQ(header("Access-Control-Allow-Origin"), kAllowedOrigin);
  EXPECT_EQ(header("Access-Control-Allow-Credentials"), "true");
  // A browser rejects an answer that carries this header twice, so its number is checked along
  // with its value.
  EXPECT_EQ(headers.count("Access-Control-Allow-Origin"), 1u);

  Video("lib-stream", "A/c.mp4");
  ASSERT_EQ(Post("lib-stream", "/medialib/" + std::to_string(a) + "/scan")->status, 200);
  ASSERT_TRUE(Eventually([&] {
    auto events = reader.Events();
    // Four events are two snapshots plus Running and Idle. The size has to be tested too, because
    // the last snapshot already says Idle and would end the wait before the scan began.
    return events.size() >= 4 && events.back()["status"] == "Idle";
  })) << reader.Body();
  std::vector<util::Json> events = reader.Events();
  std::vector<std::string> live;
  // Starts at 2 to skip the snapshots. Library b wasn't scanned, so the events from here on must
  // belong to a.
  for (size_t i = 2; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["libraryId"], a) << events[i].dump();
    live.push_back(events[i]["status"]);
  }
  // Exactly one change each way: a repeated status or an event too many fails.
  EXPECT_EQ(live, (std::vector<std::string>{"Running", "Idle"}));
  // The idle change carries the recounted library.
  EXPECT_EQ(events.back()["library"]["videoCount"], 2) << events.back().dump();
}

// Swaps the video at an unchanged path for another one. What was read from the file must be
// renewed, while the match and what the user did with the item must stay.
TEST_F(MedialibE2E, AFileReplacedAtItsPathGetsItsNewFactsAndKeepsMatchAndState) {
  const std::string uid = "lib-replace";
  const std::string film = Home(uid) + "/Films/Fight Club (1999).mkv";
  Video(uid, "Films/Fight Club (1999).mkv", "feature.mkv");
  // Waits for the first pass, so that the item exists and is matched before the file is changed.
  uint64_t library = CreateIdle(uid, "/Films");
  util::Json listed = Items(uid, library);
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  const std::string id = std::to_string(listed[0]["id"].get<uint64_t>());
  const util::Json before = Get(uid, "/media/" + id);
  ASSERT_EQ(before["tmdbId"], "550");
  // Makes sure that the size in the catalogue is the real one to begin with; the checks after the
  // swap compare against it.
  ASSERT_EQ(before["fileSize"], fs::file_size(film));
  // Gives the item some user state, a position and below it a favorite mark, that a careless
  // rebuild of the row would lose.
  ASSERT_EQ(service_->Client()
                .Patch("/media/" + id + "/watch-state", User(uid), R"({"progressSeconds":600})", "application/json")
                ->status,
            200);
  ASSERT_EQ(service_->Client().Put("/media/" + id + "/favorite", User(uid), "", "application/json")->status, 200);

  // Passes asked for with the other libraries, so that the scan memory stays.
  StreamReader reader(service_->port(), uid);
  // The single snapshot must have arrived before the first pass, or it would be counted among the
  // events of that pass.
  ASSERT_TRUE(Eventually([&] { return reader.Events().size() == 1; })) << reader.Body();
  // Starts a scan and waits for two more events than were seen before, Running and Idle, the last
  // being Idle. A failed ASSERT in here leaves the lambda only; the test goes on.
  auto pass = [&] {
    const size_t seen = reader.Events().size();
    ASSERT_EQ(Post(uid, "/medialib/scan")->status, 200);
    ASSERT_TRUE(Eventually([&] {
      auto events = reader.Events();
      return events.size() >= seen + 2 && events.back()["status"] == "Idle";
    })) << reader.Body();
  };

  // Remembered before the copy below changes it.
  const auto old_time = fs::last_write_time(film);
  Video(uid, "Films/Fight Club (1999).mkv", "extended.mkv");
  // Moves the time a full minute on from the old one, so the difference doesn't depend on how fast
  // the test runs or how finely the file system keeps time.
  fs::last_write_time(film, old_time + std::chrono::minutes(1));
  std::ofstream(Home(uid) + "/Films/Fight Club (1999).srt") << "1\n00:00:01,000 --> 00:00:02,000\nHello there\n";
  pass();
  const util::Json after = Get(uid, "/media/" + id);
  EXPECT_EQ(after["fileSize"], fs::file_size(film));
  // Rules out that the two test videos happen to have the same size, which would make the check
  // before it worthless.
  EXPECT_NE(after["fileSize"], before["fileSize"]);
  // 10740 seconds are 179 minutes, the length of the new video.
  EXPECT_EQ(after["durationSeconds"], 10740);
  EXPECT_EQ(after["videoTracks"].size(), 1u);
  EXPECT_EQ(after["audioTracks"].size(), 1u) << after["audioTracks"].dump();
  std::vector<std::string> subtitles;
  for (const auto& subtitle : after["subtitles"]) subtitles.push_back(subtitle["id"]);
  // The first subtitle sits inside the video and is named by its number; the second is the .srt
  // written beside it and is named by its path in the home.
  EXPECT_EQ(subtitles, (std::vector<std::string>{"embedded:2", "external:/Films/Fight Club (1999).srt"}));
  // These belong to the match or to the item itself. An unchanged createdAt also shows that the
  // row was updated and not made again.
  for (const char* kept : {"itemType", "tmdbId", "title", "originalTitle", "overview", "poster", "genres",
                           "productionYear", "casts", "createdAt"}) {
    EXPECT_EQ(after[kept], before[kept]) << kept;
  }
  EXPECT_EQ(after["state"]["progressSeconds"], 600) << after["state"].dump();
  EXPECT_EQ(after["state"]["isFavorite"], true);
  // The swap must not leave a second item for the same path.
  EXPECT_EQ(Items(uid, library).size(), 1u);

  // A pass over the untouched library ends at the unchanged-library test and
  // reads no row: a size written behind its back is not looked at.
  Sql("UPDATE media_items SET file_size = 1 WHERE id = " + id);
  pass();
  // The false size of 1 is still there after a whole pass, which shows that the pass didn't
  // compare the row with the file.
  EXPECT_EQ(Get(uid, "/media/" + id)["fileSize"], 1);
}

// A stream stays open for as long as its reader does. If each one kept a worker of the server
// busy, enough of them would leave none for ordinary requests.
TEST_F(MedialibE2E, TwentyOpenStreamsDoNotStallOtherRequests) {
  // One user's full share of 16 streams, and another user's 4.
  for (const char* uid : {"lib-many", "lib-many-2"}) {
    Video(uid, "A/a.mp4");
    CreateIdle(uid, "/A");
  }
  std::vector<std::unique_ptr<StreamReader>> readers;
  for (int i = 0; i < 20; ++i) {
    // Readers 0 to 15 belong to the first user and 16 to 19 to the second, which makes 16 + 4.
    readers.push_back(std::make_unique<StreamReader>(service_->port(), i < 16 ? "lib-many" : "lib-many-2"));
  }
  ASSERT_TRUE(Eventually([&] {
    // A stream counts as open once its first snapshot has arrived. Only when that is true of all
    // twenty is the load below a real test.
    for (const auto& r : readers) {
      if (r->Events().empty()) return false;
    }
    return true;
  }));
  // Repeated with a new client each time, so a single request that slips through isn't taken for
  // proof.
  for (int i = 0; i < 5; ++i) {
    auto res = service_->Client().Get("/medialib", User("lib-many"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(service_->Client().Get("/settings", User("lib-many"))->status, 200);
  }
}

// Uses processes of its own and not the shared fixture, because the service has to be stopped and
// started again in the middle.
TEST(MedialibRestartE2E, RunningLibraryIsIdleAfterARestartAndDebugSwitchesNeedTheSetting) {
  // Declared outside the inner block, so the fake TMDB and the home outlast the first process and
  // serve the second as well.
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  fs::create_directories(home.path() + "/lib-restart/A");
  fs::create_directories(home.path() + "/lib-restart/B");
  fs::copy_file(testsupport::TestVideo("sdr_h264.mp4"), home.path() + "/lib-restart/A/a.mp4");
  {
    // The block ends this process before the rows are edited, so it can't write its own status
    // over them.
    ServiceProcess first(ServiceEnvWithOrigin(tmdb, home.path()));
    ASSERT_TRUE(first.WaitReady()) << first.Output();
    // A is created before B, and the checks after the restart rely on finding them in that order.
    for (const char* path : {"/A", "/B"}) {
      auto res =
          first.Client().Post("/medialib", User("lib-restart"), util::Json{{"path", path}}.dump(), "application/json");
      ASSERT_EQ(res->status, 200) << res->body;
    }
  }
  // As a process killed in the middle of a pass leaves them.
  Sql("UPDATE media_libraries SET status = 'Running' WHERE user_id = 'lib-restart' AND path = '/A'");
  // The second library gets a different status, to show that the restart resets Running and leaves
  // the rest as it was.
  Sql("UPDATE media_libraries SET status = 'Error' WHERE user_id = 'lib-restart' AND path = '/B'");

  // The same database and home as before, now with the debug routes switched on.
  ServiceProcess second(ServiceEnvWithOrigin(tmdb, home.path(), {{"ZEQ_MOVIE_DEBUG_ROUTES", "1"}}));
  ASSERT_TRUE(second.WaitReady()) << second.Output();
  auto res = second.Client().Get("/medialib", User("lib-restart"));
  ASSERT_EQ(res->status, 200);
  util::Json libraries = util::Json::parse(res->body);
  ASSERT_EQ(libraries.size(), 2u);
  // No pass can be running in a process that has just started, so Running becomes Idle. Error
  // tells how the last pass ended and is kept.
  EXPECT_EQ(libraries[0]["status"], "Idle");
  EXPECT_EQ(libraries[1]["status"], "Error");

  // The same two routes answer 403 in the table of errors above, where the setting is absent.
  for (const char* action : {"start", "stop"}) {
    auto switched = second.Client().Post(std::string("/medialib/debug/mediameta-cache-record/") + action,
                                         User("lib-restart"), "", "application/json");
    EXPECT_EQ(switched->status, 200);
    EXPECT_EQ(switched->body, R"({"code":200,"message":"Success"})");
  }
  // The lines name the user, so they show for whom the recording was switched, which the fixed
  // answer body doesn't.
  EXPECT_TRUE(second.WaitOutput("事件: 元数据缓存调试记录开始\n用户ID: lib-restart")) << second.Output();
  EXPECT_TRUE(second.WaitOutput("事件: 元数据缓存调试记录停止\n用户ID: lib-restart"));
}

}  // namespace medialib_test_cc
}  // namespace
}  // namespace app
