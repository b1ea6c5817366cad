// Scans through the real binary when the database is shared or goes away:
// two instances on one PostgreSQL and one home scanning one library, and a
// pass whose database connections break under it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <pqxx/pqxx>
#include <set>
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
namespace shared_database_test_cc {

namespace fs = std::filesystem;
using testing::Library;
using testing::Post;
using testing::ServiceEnv;
using testing::ServiceProcess;
using testing::User;

using testsupport::Eventually;

// Copies a test video to rel under home, making the folders it needs. rel has no leading slash,
// since one is added here; the tests cut it off library paths with substr(1), so "/Films/x.mkv"
// becomes "Films/x.mkv".
void PlaceVideo(const std::string& home, const std::string& rel, const char* source = "sdr_h264.mp4") {
  fs::path target = home + "/" + rel;
  fs::create_directories(target.parent_path());
  fs::copy_file(testsupport::TestVideo(source), target, fs::copy_options::overwrite_existing);
}

// A missing answer or a status other than 200 gives a default-constructed value, so it is the
// caller's comparison with an expected array that fails, not the parsing.
util::Json Get(ServiceProcess& service, const std::string& uid, const std::string& path) {
  auto res = service.Client().Get(path, User(uid));
  if (!res || res->status != 200) return util::Json();
  return util::Json::parse(res->body);
}

bool IsIdle(ServiceProcess& service, const std::string& uid) {
  return Library(service, uid).value("status", "") == "Idle";
}

// The ids of the user's film, episode and video rows, by path.
std::multimap<std::string, int64_t> FileRows(const std::string& uid) {
  // Each call opens its own connection outside a transaction, so it sees what has been committed
  // up to that moment. It reads media_items and would wait while a test holds that table locked.
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  pqxx::nontransaction tx(conn);
  std::multimap<std::string, int64_t> rows;
  for (const auto& row : tx.exec_params("SELECT path, id FROM media_items WHERE user_id = $1 AND item_type IN "
                                        "('Movie', 'Episode', 'Video')",
                                        uid)) {
    // The multimap keeps two rows with one path apart, so its size shows a duplicate that a set of
    // paths would hide.
    rows.emplace(row[0].as<std::string>(), row[1].as<int64_t>());
  }
  return rows;
}

// One value over the advisory pass locks of a library in pg_locks.
pqxx::row OverPassLocks(const std::string& select, const std::string& where, uint64_t library_id) {
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  // PostgreSQL shows a bigint advisory key in pg_locks with its high 32 bits in classid, its low
  // 32 bits in objid and objsubid 1. Library 7 is thus classid 0, objid 7; an id of 2^32 or more
  // would not be found. select and where become part of the SQL text, and exec_params1 throws
  // unless exactly one row comes back, so select has to be an aggregate.
  return pqxx::nontransaction(conn).exec_params1(
      "SELECT " + select +
          " FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
          "locktype = 'advisory' AND objsubid = 1 AND classid = 0 AND objid = $1 AND " +
          where,
      library_id);
}

// The sessions that wait for the pass lock of the library.
int PassLockWaiters(uint64_t library_id) { return OverPassLocks("count(*)", "NOT granted", library_id)[0].as<int>(); }

// Ends the server session that holds the pass lock of the library; false
// when none holds it.
bool TerminatePassLockHolder(uint64_t library_id) {
  // bool_and over no rows is NULL, which coalesce turns into false. True means that the signal was
  // sent, not that the session has already ended.
  return OverPassLocks("coalesce(bool_and(pg_terminate_backend(pid)), false)", "granted", library_id)[0].as<bool>();
}

std::set<std::string> Paths(const std::multimap<std::string, int64_t>& rows) {
  std::set<std::string> paths;
  for (const auto& [path, id] : rows) paths.insert(path);
  return paths;
}

// Overlaps the instances in two ways: first b is asked while a's pass is known to be held up, then
// both are asked from two threads in no set order. Either way the same 23 rows must result.
TEST(SharedDatabaseE2E, TwoInstancesScanningOneLibraryStoreEveryFileOnce) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "two-instances";
  std::set<std::string> files{"/Media/Fight Club (1999).mkv", "/Media/Game of Thrones/Game.of.Thrones.S01E01.mkv",
                              "/Media/Game of Thrones/Game.of.Thrones.S01E02.mkv"};
  for (const char* folder : {"Clips", "Trips"}) {
    // The names repeat in both folders, so only the full path tells the files apart. i / 5 + 1
    // spreads them over two days: i = 7 gives VID_20240102_101017.mp4.
    for (int i = 0; i < 10; ++i) files.insert(fmt::format("/Media/{}/VID_2024010{}_10101{}.mp4", folder, i / 5 + 1, i));
  }
  for (const std::string& file : files) {
    PlaceVideo(home.path() + "/" + uid, file.substr(1), file.ends_with("(1999).mkv") ? "feature.mkv" : "sdr_h264.mp4");
  }
  ServiceProcess a(ServiceEnv(tmdb, home.path()));
  ServiceProcess b(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(a.WaitReady()) << a.Output();
  ASSERT_TRUE(b.WaitReady()) << b.Output();
  // b serves the user before the library exists, so it has no runner for it.
  ASSERT_EQ(Get(b, uid, "/medialib"), util::Json::array());

  // a's first pass waits for TMDB while b is asked to scan.
  tmdb.Hold("/search/movie");
  // The hold has to be in place before this request, because creating the library starts a's first
  // pass.
  ASSERT_EQ(Post(a, uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/search/movie").empty(); })) << a.Output();
  const uint64_t id = Library(a, uid)["id"].get<uint64_t>();
  EXPECT_EQ(Post(b, uid, "/medialib/" + std::to_string(id) + "/scan"), 200);
  EXPECT_TRUE(b.WaitOutput(fmt::format("媒体库扫描已跳过\n媒体库ID: {}", id))) << b.Output();
  // Releasing before b has reported the skip could let a's pass end and b's start as an ordinary
  // one.
  tmdb.Release("/search/movie");
  ASSERT_TRUE(Eventually([&] { return IsIdle(a, uid) && Paths(FileRows(uid)) == files; })) << a.Output();

  // Both instances asked to scan at once, twice over.
  std::multimap<std::string, int64_t> first_round;
  for (int round = 0; round < 2; ++round) {
    int statuses[2] = {0, 0};
    std::thread on_a([&] { statuses[0] = Post(a, uid, "/medialib/scan"); });
    std::thread on_b([&] { statuses[1] = Post(b, uid, "/medialib/scan"); });
    on_a.join();
    on_b.join();
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1], 200);
    ASSERT_TRUE(Eventually([&] { return IsIdle(a, uid) && IsIdle(b, uid); }));
    std::multimap<std::string, int64_t> rows = FileRows(uid);
    // The count catches a path stored twice, the set below a path that is missing or unexpected.
    EXPECT_EQ(rows.size(), files.size()) << "every path once";
    EXPECT_EQ(Paths(rows), files);
    if (round == 0) first_round = rows;
  }
  // The comparison covers ids as well as paths, so rows deleted and stored anew would fail it even
  // with the same paths.
  EXPECT_EQ(FileRows(uid), first_round) << "the second round changes nothing";
  EXPECT_EQ(Library(a, uid)["videoCount"], files.size());
  EXPECT_EQ(Library(b, uid)["videoCount"], files.size());
}

// Breaks the connections at a chosen point: the pass is held at TMDB, the table is locked, then
// TMDB is released so that the pass runs into the lock. After the failure a plain scan has to find
// both episodes.
TEST(SharedDatabaseE2E, ConnectionsBrokenDuringAPassLoseNoFile) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "db-break";
  const std::set<std::string> files{"/Shows/Game of Thrones/Game.of.Thrones.S01E01.mkv",
                                    "/Shows/Game of Thrones/Game.of.Thrones.S01E02.mkv"};
  for (const std::string& file : files) PlaceVideo(home.path() + "/" + uid, file.substr(1));
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();

  // The first pass waits for TMDB; meanwhile the catalogue table is locked,
  // so every statement of the builds that follow waits for it, and each one
  // that waits loses its connection.
  tmdb.Hold("/search/tv");
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Shows"})"), 200);
  ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/search/tv").empty(); })) << service.Output();
  pqxx::connection locker(testsupport::TestDatabaseDSN());
  pqxx::work lock(locker);
  // ACCESS EXCLUSIVE conflicts with every other table lock, even that of a plain SELECT, and lasts
  // until the transaction ends.
  lock.exec("LOCK TABLE media_items IN ACCESS EXCLUSIVE MODE");
  tmdb.Release("/search/tv");
  pqxx::connection admin(testsupport::TestDatabaseDSN());
  bool ended = Eventually([&] {
    // One round may not be enough, since the service can come back on another connection, so each
    // poll ends the sessions waiting at that moment. NOT granted spares the locker, whose lock is
    // granted.
    pqxx::nontransaction(admin).exec(
        "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = "
        "current_database()) AND NOT granted AND relation = 'media_items'::regclass");
    return service.Output().find("媒体库扫描失败") != std::string::npos;
  });
  // The table has to be free again before the rows are read below; with ended kept in a variable
  // this happens whether or not the pass failed in time.
  lock.abort();
  ASSERT_TRUE(ended) << "the pass ends with the database error\n" << service.Output();

  util::Json library = Library(service, uid);
  EXPECT_EQ(library["status"], "Error") << library.dump();
  EXPECT_EQ(library["errorMessage"].get<std::string>().rfind("Scan failed: ", 0), 0u) << library.dump();

  // The next ordinary pass, with the scan memory kept, takes every file.
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(service, uid) && Paths(FileRows(uid)) == files; }))
      << Library(service, uid).dump() << service.Output();
  EXPECT_EQ(FileRows(uid).size(), files.size());
  EXPECT_EQ(Library(service, uid)["errorMessage"], "");
}

// The deletion comes in while b's pass is held at TMDB, and TMDB is released once the deletion is
// seen waiting or answered, or the poll gives up. The rows are then counted after b's pass is
// over.
TEST(SharedDatabaseE2E, ALibraryDeletedOnOneInstanceIsNotWrittenBackByAnother) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "deleted-elsewhere";
  const std::string user_home = home.path() + "/" + uid;
  PlaceVideo(user_home, "Films/Fight Club (1999).mkv", "feature.mkv");
  ServiceProcess a(ServiceEnv(tmdb, home.path()));
  ServiceProcess b(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(a.WaitReady()) << a.Output();
  ASSERT_TRUE(b.WaitReady()) << b.Output();
  ASSERT_EQ(Post(a, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(a, uid) && FileRows(uid).size() == 1; })) << a.Output();
  const std::string id = std::to_string(Library(a, uid)["id"].get<uint64_t>());

  // b passes over the library, its new files waiting for TMDB, while a
  // deletes the library.
  for (int i = 0; i < 3; ++i) PlaceVideo(user_home, fmt::format("Films/Lost Film {} (2001).mkv", i), "feature.mkv");
  // a's first pass already asked /search/movie; without clearing, the wait below would succeed
  // before b's pass had asked anything.
  tmdb.ClearRequests();
  tmdb.Hold("/search/movie");
  ASSERT_EQ(Post(b, uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/search/movie").empty(); })) << b.Output();
  // 0 means no answer yet, -1 a request that failed, anything else the HTTP status. It is atomic
  // because the poll below reads it while the thread may write it.
  std::atomic<int> deleted{0};
  std::thread deleter([&] {
    auto res = a.Client().Delete("/medialib/" + id, User(uid));
    deleted = res ? res->status : -1;
  });
  const bool waiting = Eventually([&] { return deleted != 0 || PassLockWaiters(std::stoull(id)) > 0; });
  // Release and join come before the assertion on waiting, because an early return would destroy a
  // joinable std::thread, which ends the whole test process.
  tmdb.Release("/search/movie");
  deleter.join();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(deleted, 200) << a.Output();
  // The rows are checked only after b logs the end of its pass; an earlier look could miss a late
  // write.
  ASSERT_TRUE(b.WaitOutput("事件: 媒体库扫描完成")) << b.Output();
  EXPECT_TRUE(FileRows(uid).empty()) << "no pass writes after the deletion\n" << b.Output();
  EXPECT_EQ(Get(b, uid, "/medialib"), util::Json::array());

  // A scan request on b now answers as for a library that never was.
  auto unknown = b.Client().Post("/medialib/999999/scan", User(uid), "", "application/json");
  auto gone = b.Client().Post("/medialib/" + id + "/scan", User(uid), "", "application/json");
  ASSERT_TRUE(unknown && gone);
  EXPECT_NE(gone->status, 200);
  EXPECT_EQ(gone->status, unknown->status);
  EXPECT_EQ(util::Json::parse(gone->body)["error"], util::Json::parse(unknown->body)["error"]);
  EXPECT_TRUE(FileRows(uid).empty());
}

// b's pass waits on TMDB, which never answers while the test holds it: a's
// deletion ends that pass and answers without waiting for TMDB, and the
// user's other library requests on a do not wait for the deletion.
TEST(SharedDatabaseE2E, ADeletionEndsAPassThatWaitsOnTMDBOnAnotherInstance) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "delete-while-tmdb-waits";
  const std::string user_home = home.path() + "/" + uid;
  PlaceVideo(user_home, "Films/Fight Club (1999).mkv", "feature.mkv");
  ServiceProcess a(ServiceEnv(tmdb, home.path()));
  ServiceProcess b(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(a.WaitReady()) << a.Output();
  ASSERT_TRUE(b.WaitReady()) << b.Output();
  ASSERT_EQ(Post(a, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(a, uid) && FileRows(uid).size() == 1; })) << a.Output();
  const std::string id = std::to_string(Library(a, uid)["id"].get<uint64_t>());

  for (int i = 0; i < 3; ++i) PlaceVideo(user_home, fmt::format("Films/Lost Film {} (2001).mkv", i), "feature.mkv");
  tmdb.ClearRequests();
  tmdb.Hold("/search/movie");
  ASSERT_EQ(Post(b, uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/search/movie").empty(); })) << b.Output();

  // Deletes on the test's own thread with TMDB still held, so an answer here cannot have depended
  // on the release below.
  auto res = a.Client().Delete("/medialib/" + id, User(uid));
  const bool answered = res && res->status == 200;
  // Checked before the release as well as after b's pass has ended: the rows must be gone already,
  // and the ended pass must not bring them back.
  EXPECT_TRUE(FileRows(uid).empty()) << b.Output();
  tmdb.Release("/search/movie");
  ASSERT_TRUE(answered) << (res ? res->body : "no answer") << a.Output() << b.Output();
  EXPECT_EQ(Get(a, uid, "/medialib"), util::Json::array());
  EXPECT_TRUE(b.WaitOutput("事件: 媒体库扫描完成")) << b.Output();
  EXPECT_TRUE(FileRows(uid).empty()) << "the ended pass writes nothing\n" << b.Output();
  EXPECT_EQ(Get(b, uid, "/medialib"), util::Json::array());
}

// A pass lock that another session keeps: the deletion gives up with a busy
// error and changes nothing, and the user's library requests meanwhile are
// answered.
TEST(SharedDatabaseE2E, ADeletionThatCannotHaveThePassLockIsBusyAndChangesNothing) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "delete-busy";
  PlaceVideo(home.path() + "/" + uid, "Films/Fight Club (1999).mkv", "feature.mkv");
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(service, uid) && FileRows(uid).size() == 1; })) << service.Output();
  const uint64_t id = Library(service, uid)["id"].get<uint64_t>();

  pqxx::connection holder(testsupport::TestDatabaseDSN());
  // The lock belongs to the session, so it outlives this temporary transaction object and lasts
  // until holder unlocks it or its connection ends.
  pqxx::nontransaction(holder).exec_params("SELECT pg_advisory_lock($1)", id);
  std::atomic<int> deleted{0};
  std::string body;
  std::thread deleter([&] {
    auto res = service.Client().Delete(fmt::format("/medialib/{}", id), User(uid));
    if (res) body = res->body;
    deleted = res ? res->status : -1;
  });
  // Either the deletion is seen queued for the lock or it has already answered; in the second case
  // the check of deleted_when_created below fails.
  const bool waiting = Eventually([&] { return deleted != 0 || PassLockWaiters(id) > 0; });
  std::filesystem::create_directories(home.path() + "/" + uid + "/Other");
  const int created = Post(service, uid, "/medialib", R"({"path":"/Other"})");
  // Taken before the join, this copy records whether the deletion was still open when the creation
  // had been answered; afterwards deleted holds the final status.
  const int deleted_when_created = deleted;
  deleter.join();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(created, 200);
  EXPECT_EQ(deleted_when_created, 0) << "the creation did not wait for the deletion";
  EXPECT_EQ(deleted, 409) << body;
  EXPECT_NE(body.find("library is busy"), std::string::npos) << body;
  EXPECT_EQ(FileRows(uid).size(), 1u);
  EXPECT_EQ(Get(service, uid, "/medialib").size(), 2u);

  // Only the session that took an advisory lock can release it, hence holder again. The repeated
  // deletion then has to succeed, which leaves the held lock as the reason for the 409.
  pqxx::nontransaction(holder).exec_params("SELECT pg_advisory_unlock($1)", id);
  auto again = service.Client().Delete(fmt::format("/medialib/{}", id), User(uid));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
  EXPECT_TRUE(FileRows(uid).empty());
}

// b is asked to scan once and then repeats by itself, so it must notice the deletion made through
// a without a further request.
TEST(SharedDatabaseE2E, PeriodicPassesOfALibraryDeletedElsewhereEnd) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "deleted-between-passes";
  PlaceVideo(home.path() + "/" + uid, "Films/Fight Club (1999).mkv", "feature.mkv");
  ServiceProcess a(ServiceEnv(tmdb, home.path()));
  ServiceProcess b(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(a.WaitReady()) << a.Output();
  ASSERT_TRUE(b.WaitReady()) << b.Output();
  ASSERT_EQ(Post(a, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(a, uid) && FileRows(uid).size() == 1; })) << a.Output();
  const uint64_t id = Library(a, uid)["id"].get<uint64_t>();
  {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    // Written straight to the table before b is first asked to scan this library. It replaces the
    // whole scan_setting value.
    pqxx::nontransaction(conn).exec_params(
        "UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = $1", id);
  }
  // b passes over the library every second from now on.
  ASSERT_EQ(Post(b, uid, fmt::format("/medialib/{}/scan", id)), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(b, uid); })) << b.Output();

  auto res = a.Client().Delete(fmt::format("/medialib/{}", id), User(uid));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(b.WaitOutput(fmt::format("媒体库任务已结束\n媒体库ID: {}", id))) << b.Output();
  EXPECT_TRUE(FileRows(uid).empty()) << b.Output();
}

// The lock is lost while the pass is held at TMDB, so the pass still has its results to store when
// it goes on. It must then end in Error with no rows, and a later pass must recover.
TEST(SharedDatabaseE2E, APassThatLosesItsPassLockEndsWithAnError) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "lock-lost";
  const std::set<std::string> files{"/Films/Fight Club (1999).mkv", "/Films/Lost Film (2001).mkv"};
  for (const std::string& file : files) PlaceVideo(home.path() + "/" + uid, file.substr(1), "feature.mkv");
  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();

  // The first pass waits for TMDB while the server ends the session that
  // holds its pass lock.
  tmdb.Hold("/search/movie");
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Films"})"), 200);
  ASSERT_TRUE(Eventually([&] { return !tmdb.Requests("/search/movie").empty(); })) << service.Output();
  const uint64_t id = Library(service, uid)["id"].get<uint64_t>();
  // PostgreSQL frees a session's advisory locks when the session ends. The result is kept so that
  // TMDB is released before the assertion can return.
  const bool terminated = TerminatePassLockHolder(id);
  tmdb.Release("/search/movie");
  ASSERT_TRUE(terminated);

  ASSERT_TRUE(Eventually([&] { return Library(service, uid).value("status", "") == "Error"; }))
      << Library(service, uid).dump() << service.Output();
  const std::string message = Library(service, uid)["errorMessage"].get<std::string>();
  EXPECT_NE(message.find("session lock lost: connection terminated by the server"), std::string::npos) << message;
  EXPECT_EQ(message.find("not connected"), std::string::npos) << "the driver's words are no cause\n" << message;
  EXPECT_TRUE(FileRows(uid).empty()) << "nothing written without the lock";

  // The next pass takes the lock again and every file.
  ASSERT_EQ(Post(service, uid, "/medialib/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IsIdle(service, uid) && Paths(FileRows(uid)) == files; }))
      << Library(service, uid).dump() << service.Output();
  EXPECT_EQ(Library(service, uid)["errorMessage"], "");
}

}  // namespace shared_database_test_cc
}  // namespace
}  // namespace app
