/*
 * Drives a real MediaLibraryRunner against a PostgreSQL test database, with the scanner replaced
 * by a scripted fake and the catalogue by a stub. A test sets the script, makes the runner,
 * triggers it, and then waits on pass counts, published statuses or the stored row, since passes
 * run on another thread. The script and its counters live in a FakeScan shared by test and
 * scanner, while the fixture collects the statuses the runner publishes. Script and library
 * settings must be in place before the runner is made or triggered. The last test stands apart and
 * checks only how scan errors are worded for users.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>

#include "catalogue_stub.h"
#include "db/statement.h"
#include "http/client/client.h"
#include "library_fixture.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/domain/logger.h"
#include "medialib/domain/service_key.h"
#include "medialib/event/subscriber.h"
#include "medialib/runtime/media_library_runner.h"
#include "medialib/runtime/scan_error.h"
#include "medialib/scan/errors.h"
#include "mediameta/tmdb/service_fault.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/teventbus/topic.h"
#include "scan_env.h"
#include "support/postgres.h"

namespace medialib::runner {
namespace {
namespace runner_test_cc {

using namespace std::chrono_literals;

// Waits up to five seconds for `done`.
template <typename Pred>
bool Eventually(Pred done) {
  // The steady clock keeps the deadline right when the wall clock is set. `done` is tried before
  // the deadline is looked at, so a condition that already holds returns without a sleep.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What the fake scanner does and saw, shared with the test.
struct FakeScan {
  // Called with the number of the pass, counted from 1, so a script can fail or block in pass 1
  // and succeed in pass 2. It is read without `mu`, so set it before a pass can start. Left empty,
  // a pass succeeds and returns false.
  std::function<util::Result<bool>(const util::Context&, int pass)> pass;
  // Kept here so that a script can call it just before its pretended write. The fake never calls
  // it by itself.
  std::function<util::Status()> write_check;  // the runner's
  // Guards the two counters and `released`, but not the two functions above.
  std::mutex mu;
  std::condition_variable cv;
  int passes = 0;
  int resets = 0;
  // Never goes back to false, so an AwaitRelease that comes after Release returns at once.
  bool released = false;

  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  // Blocks until Release, whatever the context says.
  void AwaitRelease() {
    std::unique_lock lock(mu);
    // The predicate covers both a spurious wakeup and a Release that came before the wait began.
    cv.wait(lock, [&] { return released; });
  }
  int Passes() {
    std::lock_guard lock(mu);
    return passes;
  }
};

// The runner owns the scanner, but the state it works on is shared, so a test can still read the
// counters and release a blocked pass without reaching into the runner.
class FakeScanner : public scan::LibraryScanner {
 public:
  explicit FakeScanner(std::shared_ptr<FakeScan> scan) : scan_(std::move(scan)) {}
  util::Result<bool> Scan(const util::Context& ctx) override {
    int n;
    {
      // The pass is counted before its script runs, so Passes() == 1 tells a test that pass 1 has
      // begun, not that it has ended. The lock is dropped before the script is called, because
      // AwaitRelease takes the same mutex and would deadlock.
      std::lock_guard lock(scan_->mu);
      n = ++scan_->passes;
    }
    return scan_->pass ? scan_->pass(ctx, n) : util::Result<bool>(false);
  }
  void ReplaceLibrary(const domain::MediaLibrary&) override {}
  int ResetScanState() override {
    std::lock_guard lock(scan_->mu);
    ++scan_->resets;
    return 0;
  }
  int ClearMetaFailures() override { return 0; }
  bool ClearMetaFailure(const std::string&) override { return false; }
  void LogMetaFailures() override {}
  void Detach() override {}
  void SetWriteCheck(std::function<util::Status()> check) override { scan_->write_check = std::move(check); }
  void SetLibraryRecord(std::shared_ptr<scan::LibraryRecord>) override {}

 private:
  std::shared_ptr<FakeScan> scan_;
};

// Stands for work that ends only with its context and returns the context's error as the result of
// the pass. If nothing cancels the context, the pass never ends.
util::Result<bool> UntilCancelled(const util::Context& ctx) {
  ctx.Wait();
  return util::Fail(*ctx.Err());
}

// Gives each test a fresh library on an existing folder and a record of the statuses published for
// the user. The subscription covers the user, not one library, so a test with several libraries
// clears `statuses_` or reads the runner instead.
class RunnerTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    MakeDir("Movies");
    library_ = CreateLibrary("/Movies");
    catalogue_ = std::make_shared<testing::StubCatalogue>(pool_);
    // Delivery is set to be synchronous, so a status is recorded by the time the call that
    // published it goes on. Tests read Statuses() straight after Stop and rely on this.
    unsubscribe_ = event::NewMediaLibraryEventSubscriber(user_).SubscribeStatusChange(
        [this](event::MediaLibraryStatusChangePayloadPtr change) {
          std::lock_guard lock(mu_);
          statuses_.push_back(change->Status);
        },
        {::runtime::teventbus::Async(false)});
  }
  void TearDown() override {
    // The order matters. A pass blocked in AwaitRelease has to be let go before the runner is
    // dropped, and the runner goes before the subscription, whose callback writes to this fixture.
    scan_->Release();
    runner_.reset();
    unsubscribe_();
    LibraryTest::TearDown();
  }

  // Hands over `library_` and `scan_` as they are now. Replacing `scan_` afterwards does not reach
  // a scanner already made, so loops that want fresh counters replace it first and then call this.
  void MakeRunner() {
    runner_ =
        MediaLibraryRunner::NewWithScanner(library_store_, library_, catalogue_, std::make_unique<FakeScanner>(scan_));
  }
  std::vector<std::string> Statuses() {
    std::lock_guard lock(mu_);
    return statuses_;
  }
  // Accepts more than `n` statuses as well, so a test compares the whole list afterwards to catch
  // extra ones.
  bool StatusesReach(size_t n) {
    return Eventually([&] { return Statuses().size() >= n; });
  }

  domain::MediaLibrary library_;
  std::shared_ptr<testing::StubCatalogue> catalogue_;
  std::shared_ptr<FakeScan> scan_ = std::make_shared<FakeScan>();
  std::shared_ptr<MediaLibraryRunner> runner_;
  std::function<void()> unsubscribe_;
  std::mutex mu_;
  std::vector<std::string> statuses_;
};

// Pass 1 can end only by cancellation, so a second pass proves that the second trigger cancelled
// the first. The expected statuses are one Running for each pass and a single Idle at the end.
TEST_F(RunnerTest, TriggerDuringAPassCancelsItAndPassesAgainWithoutIdleInBetween) {
  scan_->pass = [](const util::Context& ctx, int n) {
    return n == 1 ? UntilCancelled(ctx) : util::Result<bool>(false);
  };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerScan());
  // Makes sure that the second trigger meets a pass under way and not one still waiting to start.
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
  ASSERT_TRUE(runner_->TriggerScan());
  // Waits for the third status and not for the second pass, because a pass is counted before its
  // closing status is published.
  ASSERT_TRUE(StatusesReach(3));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Running", "Running", "Idle"}));
  EXPECT_EQ(scan_->Passes(), 2);
  // Each TriggerScan resets the scan state once, also when it interrupts a pass. TriggerCachedScan
  // leaves the state alone, as the interval test checks.
  EXPECT_EQ(scan_->resets, 2);
  EXPECT_EQ(StoredStatus(library_.ID), "Idle");

  runner_->Stop();
  EXPECT_EQ(Statuses().back(), "Stopped");
  EXPECT_EQ(StoredStatus(library_.ID), "Stopped");
}

TEST_F(RunnerTest, APassIsSkippedWhileAnotherInstanceHoldsTheLibrary) {
  auto log = std::make_shared<testing::CapturedLog>();
  domain::GetLogger(user_).logger()->AddHook(log);
  // Another instance on the same database in the middle of a pass.
  auto other = library_store_->TryLockLibraryPass(library_.ID);
  // Two things are checked: that the call worked, and that it got the lock. A lock held elsewhere
  // is not a failed call.
  ASSERT_TRUE(other && *other);
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerScan());
  // A skipped pass starts no scan and publishes no status, so the log is what the test can wait
  // on. The library's ID in the message tells it from messages about other libraries.
  ASSERT_TRUE(Eventually([&] {
    return !log->With({"媒体库扫描已跳过", fmt::format("媒体库ID: {}", library_.ID)}).empty();
  }));
  EXPECT_EQ(scan_->Passes(), 0);
  EXPECT_TRUE(Statuses().empty()) << "the other instance's status stands";
  EXPECT_EQ(StoredStatus(library_.ID), "Idle");

  // Gives up the other instance's lock, after which the same runner can pass without being made
  // anew.
  other->reset();
  ASSERT_TRUE(runner_->TriggerCachedScan());
  ASSERT_TRUE(StatusesReach(2));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Running", "Idle"}));
  EXPECT_EQ(scan_->Passes(), 1);
}

// What happens to a pass whose write check meets a change made during it.
TEST_F(RunnerTest, APassChecksItsLockAndLibraryBeforeWriting) {
  struct Case {
    const char* name;
    // Runs inside the pass, on its thread, after the pass took its lock and before it asks whether
    // it may write.
    std::function<void(uint64_t id)> change;
    // A runner retires when its library is gone or disabled, and then publishes nothing after
    // Running. A lock that is wanted or lost ends the pass but not the runner.
    bool retired;
    std::vector<std::string> statuses;
    const char* message;  // part of the error message
  };
  // Declared outside the cases so that the lock won by the thread is still held when the loop
  // checks for it.
  std::unique_ptr<db::SessionLock> deleter;
  std::thread deleting;
  const Case cases[] = {
      {"nothing", [](uint64_t) {}, false, {"Running", "Idle"}, ""},
      {"library deleted",
       [&](uint64_t id) { ASSERT_TRUE(library_store_->DeleteLibrary(user_, id)); },
       true,
       {"Running"},
       ""},
      {"library disabled",
       [&](uint64_t id) { ASSERT_TRUE(library_store_->UpdateLibraryDisabled(user_, id, true)); },
       true,
       {"Running"},
       ""},
      {"deletion waiting",
       [&](uint64_t id) {
         // Needs its own thread. The lock is held by the very pass that runs this change, so
         // waiting for it here would keep the pass from ever giving it up.
         deleting = std::thread([&, id] {
           auto lock = library_store_->LockLibraryPassWithin(id, std::chrono::seconds(30));
           if (lock) deleter = std::move(*lock);
         });
         // The write check has to find someone waiting, so the pass goes on only once the server
         // lists the request as not granted.
         ASSERT_TRUE(Eventually([&] {
           // pg_locks lists the locks of all databases on the server, hence the filter on the
           // current one. For an advisory lock with a single bigint key, objid holds the low half
           // of the key, here the library's ID, and objsubid is 1.
           auto rows = pool_->Exec(
               "SELECT 1 FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = "
               "current_database()) AND locktype = 'advisory' AND objid = $1 AND objsubid = 1 AND NOT granted",
               {id});
           return rows && !rows->empty();
         }));
       },
       false,
       {"Running", "Idle"},
       ""},
      {"lock session ended",
       [&](uint64_t id) {
         // Ends the session that holds the lock, which `granted` picks out. The server drops
         // session locks with their session, so the pass goes on without the lock it started with.
         ASSERT_TRUE(
             pool_->Exec("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE database = (SELECT oid FROM pg_database "
                         "WHERE datname = current_database()) AND locktype = 'advisory' AND "
                         "objid = $1 AND objsubid = 1 AND granted",
                         {id}));
       },
       false,
       {"Running", "Error"},
       "session lock lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new library for each round, because earlier rounds delete or disable theirs.
    library_ = CreateLibrary("/Movies");
    {
      std::lock_guard lock(mu_);
      statuses_.clear();
    }
    scan_ = std::make_shared<FakeScan>();
    std::atomic<bool> written = false;
    scan_->pass = [&](const util::Context&, int n) -> util::Result<bool> {
      // The change is made once. A later pass does nothing, so it cannot, for instance, start the
      // thread a second time.
      if (n > 1) return false;
      c.change(library_.ID);
      // The order a scanner has to keep: ask, and write only if the answer is good. The check's
      // error becomes the result of the pass, and from it the runner picks retirement, Idle or
      // Error.
      if (auto writable = scan_->write_check(); !writable) return util::Fail(writable.error());
      written = true;
      return false;
    };
    MakeRunner();
    ASSERT_TRUE(runner_->TriggerScan());
    // The pass has ended once the runner retired or wrote its last status.
    ASSERT_TRUE(Eventually([&] { return runner_->Retired() || Statuses().size() >= 2; }));
    if (deleting.joinable()) deleting.join();
    // Only the round without a change may reach the write. With a deletion waiting the status
    // still ends as Idle, since giving way is not an error.
    EXPECT_EQ(written, std::string(c.name) == "nothing");
    EXPECT_EQ(runner_->Retired(), c.retired);
    EXPECT_EQ(Statuses(), c.statuses);
    // An empty expected text is found at position 0 in any message, so this line alone would let
    // every message through in those rounds. The next line demands that the message is empty
    // exactly when none is expected.
    EXPECT_NE(runner_->Library().ErrorMessage.find(c.message), std::string::npos) << runner_->Library().ErrorMessage;
    EXPECT_EQ(runner_->Library().ErrorMessage.empty(), std::string(c.message).empty());
    if (std::string(c.name) == "deletion waiting") {
      EXPECT_TRUE(deleter) << "the deletion has the lock";
    }
    deleter.reset();
    runner_->Stop();
    runner_.reset();
  }
}

// A pass whose work only ends with its context (builds waiting on a slow
// TMDB) ends when a deletion waits for its lock or the lock is lost, without
// reaching a write.
TEST_F(RunnerTest, APassBusyBetweenWritesEndsWhenItsLockIsWantedOrLost) {
  struct Case {
    const char* name;
    std::string sql;  // run on another session once the pass runs
    bool waits_for_lock;
    const char* status;
    const char* message;  // part of the error message
  };
  // Both statements get the library's ID as $1. It is the key of the advisory lock, so a change of
  // how the runner forms its key has to be made here too.
  const Case cases[] = {
      {"deletion waiting", "SELECT pg_advisory_lock($1)", true, "Idle", ""},
      {"lock session terminated",
       "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = "
       "current_database()) AND locktype = 'advisory' AND objid = $1 AND objsubid = 1 "
       "AND granted",
       false, "Error", "session lock lost: connection terminated by the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library_ = CreateLibrary("/Movies");
    {
      std::lock_guard lock(mu_);
      statuses_.clear();
    }
    scan_ = std::make_shared<FakeScan>();
    scan_->pass = [](const util::Context& ctx, int n) {
      return n == 1 ? UntilCancelled(ctx) : util::Result<bool>(false);
    };
    MakeRunner();
    ASSERT_TRUE(runner_->TriggerScan());
    ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
    // Run on a thread because pg_advisory_lock returns only when the pass has let go. The
    // connection closes at the end of the block, which also frees the lock it took.
    std::thread other([&] {
      pqxx::connection conn(testsupport::TestDatabaseDSN());
      pqxx::nontransaction(conn).exec_params(c.sql, library_.ID);
    });
    // Kept in a variable and asserted after the join, because a failed ASSERT returns from the
    // test, and destroying a thread not yet joined ends the process.
    const bool ended = Eventually([&] { return Statuses().size() >= 2; });
    other.join();
    ASSERT_TRUE(ended) << "the pass still runs";
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Running", c.status}));
    const std::string message = runner_->Library().ErrorMessage;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.empty(), std::string(c.message).empty()) << message;
    // The user should read why the session ended, not the later complaint of a call on a
    // connection already closed.
    EXPECT_EQ(message.find("not connected"), std::string::npos) << message;
    runner_->Stop();
    runner_.reset();
  }
}

// The script ignores its context, so Stop cannot end the pass and has to give up waiting at its
// limit. The row says Running until the pass really ends, and only then is Stopped written.
TEST_F(RunnerTest, StopReturnsWithinItsLimitWhenThePassIgnoresCancellation) {
  scan_->pass = [this](const util::Context&, int) {
    scan_->AwaitRelease();
    return util::Result<bool>(false);
  };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerCachedScan());
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
  auto start = std::chrono::steady_clock::now();
  runner_->Stop();
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that Stop did wait for the pass, with 100 ms of tolerance. The upper one
  // leaves a second for a slow machine.
  EXPECT_GE(waited, MediaLibraryRunner::kStopLimit - 100ms);
  EXPECT_LT(waited, MediaLibraryRunner::kStopLimit + 1s);
  EXPECT_EQ(StoredStatus(library_.ID), "Running");

  scan_->Release();  // the stop goes on in the background
  EXPECT_TRUE(Eventually([&] { return StoredStatus(library_.ID) == "Stopped"; }));
}

TEST_F(RunnerTest, AFailedPassShowsItsMessageUntilAPassSucceeds) {
  scan_->pass = [](const util::Context&, int n) -> util::Result<bool> {
    // The wrapping text differs from the expected message on purpose: the message is chosen by the
    // cause, here ENOENT, and neither the wrap nor the path is shown.
    if (n == 1) return util::FailWrap("scan path unavailable: /Movies", domain::FileSystemError("stat", "/x", ENOENT));
    return true;
  };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerScan());
  ASSERT_TRUE(StatusesReach(2));
  // Each pass publishes two statuses, so index 1 closes the first pass and index 3 the second:
  // Running, Error, Running, Idle.
  EXPECT_EQ(Statuses()[1], "Error");
  EXPECT_EQ(runner_->Library().ErrorMessage, "Scan directory does not exist.");
  EXPECT_EQ(StoredStatus(library_.ID), "Error");
  EXPECT_FALSE(runner_->Library().LastChangeTime.has_value());

  ASSERT_TRUE(runner_->TriggerScan());
  ASSERT_TRUE(StatusesReach(4));
  EXPECT_EQ(Statuses()[3], "Idle");
  EXPECT_EQ(runner_->Library().ErrorMessage, "");
  auto stored = library_store_->GetLibraryByIDAndUserID(library_.ID, user_);
  ASSERT_TRUE(stored);
  // Pass 2 returned true, which means that something changed, and that sets the time. The failed
  // pass before it left the time unset.
  EXPECT_TRUE(stored->LastChangeTime.has_value());
  // An exact comparison, so the runner may not keep a finer time than the row gives back.
  EXPECT_EQ(stored->LastChangeTime, runner_->Library().LastChangeTime);
}

// Only one trigger is given in each round, so the second pass is the runner's own retry. It has to
// come within the five seconds of Eventually, while the regular interval is 300 s.
TEST_F(RunnerTest, APassEndedByAnOutageIsTriedAgainSoonAndShowsItsMessageMeanwhile) {
  struct Case {
    const char* name;
    util::Error error;
    std::string message;
  } cases[] = {
      {"database lost", util::Error("server closed the connection unexpectedly", db::kErrConnectionBroken),
       "Scan failed: server closed the connection unexpectedly"},
      {"TMDB unreachable", util::Error(scan::kErrVideoMetadataFetchFailed), "Failed to fetch video metadata"},
      {"TMDB too slow", util::Error(scan::kErrVideoMetadataTimeout),
       "Failed to fetch video metadata: request timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scan_ = std::make_shared<FakeScan>();
    scan_->pass = [&](const util::Context&, int n) -> util::Result<bool> {
      if (n == 1) return util::Fail(c.error);
      return false;
    };
    MakeRunner();  // the default interval of 300 s
    ASSERT_TRUE(runner_->TriggerScan());
    // Looks at the runner and not at Statuses(), which is not cleared between rounds here and
    // would still hold those of the round before.
    ASSERT_TRUE(Eventually([&] { return runner_->Library().Status == "Error"; }));
    EXPECT_EQ(runner_->Library().ErrorMessage, c.message);
    // The runner shows a status before it writes it.
    EXPECT_TRUE(Eventually([&] { return StoredStatus(library_.ID) == "Error"; }));
    // Both conditions are needed: the count reaches 2 while the second pass is still running, and
    // Idle shows that it has ended.
    ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 2 && runner_->Library().Status == "Idle"; }))
        << "tried again well before the interval";
    EXPECT_EQ(runner_->Library().ErrorMessage, "");
    EXPECT_TRUE(Eventually([&] { return StoredStatus(library_.ID) == "Idle"; }));
    runner_->Stop();
    runner_.reset();
  }
}

TEST_F(RunnerTest, LanguageRefreshCancelsAFileSystemPassAndDropsFileSystemRequests) {
  scan_->pass = [](const util::Context& ctx, int) { return UntilCancelled(ctx); };
  std::atomic<bool> refreshing = false;
  // Blocks until released, so that the cached trigger below surely arrives during the refresh. The
  // 3 it returns is above zero and counts as a change, which is why LastChangeTime is set at the
  // end.
  catalogue_->refresh = [&](const util::Context&, const std::string& path) -> util::Result<int64_t> {
    EXPECT_EQ(path, "/Movies");
    refreshing = true;
    scan_->AwaitRelease();
    return 3;
  };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerCachedScan());
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
  ASSERT_TRUE(runner_->TriggerLanguageRefresh());
  ASSERT_TRUE(Eventually([&] { return refreshing.load(); }));
  ASSERT_TRUE(runner_->TriggerCachedScan());  // dropped, the refresh goes on
  scan_->Release();
  ASSERT_TRUE(StatusesReach(3));
  // One Running for the cancelled file-system pass, one for the refresh, then Idle. The count of
  // one pass shows that neither the cancelled pass nor the dropped request was made up for later.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Running", "Running", "Idle"}));
  EXPECT_EQ(scan_->Passes(), 1);
  EXPECT_TRUE(runner_->Library().LastChangeTime.has_value());
}

// A language refresh that does not end whole stays marked in the library's
// row and is the next pass's work, showing its error meanwhile, whatever cut
// it: a lost database or a stop. The pass that ends it clears both. (A
// failed refresh showed its error for a second, the next pass was a
// file-system pass that cleared it, and the refresh was never made.)
TEST_F(RunnerTest, ALanguageRefreshCutShortIsResumedUntilItEnds) {
  struct Case {
    const char* name;
    bool stopped;  // else the database is lost
  } cases[] = {{"database lost", false}, {"stopped", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> refreshes = 0;
    scan_ = std::make_shared<FakeScan>();
    catalogue_->refresh = [&](const util::Context& ctx, const std::string&) -> util::Result<int64_t> {
      // The first call is cut short in the way of the case and the second one ends. A count of 2
      // therefore means resumed once and finished.
      if (++refreshes > 1) return 2;
      if (c.stopped) {
        ctx.Wait();
        return util::Fail(*ctx.Err());
      }
      return util::Fail(util::Error("server closed the connection unexpectedly", db::kErrConnectionBroken));
    };
    // Reads the row and not the runner, because the row is what survives a restart. It uses EXPECT
    // since the fatal ASSERT macros only work in functions returning void.
    auto marked = [&] {
      auto rows = pool_->Exec("SELECT language_refresh_requested_at IS NOT NULL FROM media_libraries WHERE id = $1",
                              {library_.ID});
      EXPECT_TRUE(rows && rows->size() == 1);
      return rows && rows->size() == 1 && (*rows)[0][0].as<bool>();
    };
    MakeRunner();
    ASSERT_TRUE(runner_->TriggerLanguageRefresh());
    EXPECT_TRUE(marked());
    if (c.stopped) {
      // The refresh has to be running before Stop, so that the stop cuts it in the middle and not
      // before it began.
      ASSERT_TRUE(Eventually([&] { return refreshes.load() == 1; }));
      runner_->Stop();
      EXPECT_TRUE(marked());
      // As a restart finds it.
      runner_ = MediaLibraryRunner::NewWithScanner(library_store_, library_, catalogue_,
                                                   std::make_unique<FakeScanner>(scan_));
      // No trigger is given to the new runner, so the refresh it makes can only come from the
      // mark.
      runner_->ResumeLanguageRefresh();
    } else {
      ASSERT_TRUE(Eventually([&] { return runner_->Library().Status == "Error"; }));
      EXPECT_EQ(runner_->Library().ErrorMessage, "Scan failed: server closed the connection unexpectedly");
      EXPECT_TRUE(marked());
    }
    ASSERT_TRUE(Eventually([&] { return refreshes.load() == 2 && runner_->Library().Status == "Idle"; }))
        << "the refresh is made again";
    EXPECT_EQ(runner_->Library().ErrorMessage, "");
    EXPECT_FALSE(marked());
    EXPECT_EQ(scan_->Passes(), 0) << "no file-system pass came first";
    runner_->Stop();
    runner_.reset();
  }
}

// Detach comes before Stop. The pass still ends, but the runner no longer writes or publishes, so
// the row stays at Running where a plain Stop would leave Stopped.
TEST_F(RunnerTest, DetachedRunnerWritesNoStatus) {
  scan_->pass = [](const util::Context& ctx, int) { return UntilCancelled(ctx); };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerScan());
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
  runner_->Detach();
  runner_->Stop();
  EXPECT_EQ(StoredStatus(library_.ID), "Running");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Running"}));
}

TEST_F(RunnerTest, PassesAgainAfterItsInterval) {
  // One second, set before the runner is made. The second pass then comes without a trigger, and
  // like the cached one it keeps the scan state, so there are no resets.
  library_.ScanSetting.ScanInterval = 1;
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerCachedScan());
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 2; }));
  EXPECT_EQ(scan_->resets, 0);
}

// Two runners of the same user listen on one topic. An event with a library's ID moves only that
// runner, and ID 0 addresses them all.
TEST_F(RunnerTest, ScanControlEventsReachTheirLibraryOrAll) {
  MakeDir("Shows");
  auto other_scan = std::make_shared<FakeScan>();
  auto other = MediaLibraryRunner::NewWithScanner(library_store_, CreateLibrary("/Shows"), catalogue_,
                                                  std::make_unique<FakeScanner>(other_scan));
  MakeRunner();
  // Sends the event over the bus under the user's service key, with no direct call to a runner, so
  // the runner's own subscription is tested as well.
  auto publish = [&](uint64_t library_id, std::string_view type) {
    auto event = ::runtime::teventbus::CreateEvent(
        std::string(event::kScanControlTopic),
        event::MediaLibraryScanControlPayloadPtr(std::make_shared<const event::MediaLibraryScanControlPayload>(
            event::MediaLibraryScanControlPayload{library_id, std::string(type)})));
    ::runtime::servicebus::ServiceEventBus::GetInstance().Publish(domain::GetServiceKey(user_), *event);
  };
  publish(library_.ID, event::kScanControlTrigger);
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));
  EXPECT_EQ(scan_->resets, 1);
  EXPECT_EQ(other_scan->Passes(), 0);

  publish(0, event::kScanControlStop);
  // Read without waiting, so the stop has to be complete, its status written, when Publish
  // returns.
  EXPECT_EQ(StoredStatus(library_.ID), "Stopped");
  EXPECT_EQ(other_scan->Passes(), 0);  // never started, so nothing to stop
  // The fixture looks after `runner_` only, so this second runner is ended here.
  other->Cleanup();
}

TEST_F(RunnerTest, DisabledLibraryShowsWhetherItsFolderIsThere) {
  ASSERT_TRUE(library_store_->UpdateLibraryDisabled(user_, library_.ID, true));
  // The row was changed in the database, while the runner gets this copy, so both have to say
  // disabled.
  library_.Disabled = true;
  MakeRunner();
  EXPECT_EQ(StoredStatus(library_.ID), "Stopped");
  EXPECT_EQ(runner_->Library().ErrorMessage, "");

  // This remove takes a folder only when it is empty, which holds because the test put nothing in
  // it. The runner notices the loss when its health is refreshed.
  std::filesystem::remove(Home() + "/Movies");
  runner_->RefreshDisabledHealth();
  EXPECT_EQ(StoredStatus(library_.ID), "Error");
  EXPECT_EQ(runner_->Library().ErrorMessage, "Scan directory does not exist.");
}

TEST_F(RunnerTest, DisablingStopsThePassAndEnablingLeavesTheRunnerStopped) {
  scan_->pass = [](const util::Context& ctx, int) { return UntilCancelled(ctx); };
  MakeRunner();
  ASSERT_TRUE(runner_->TriggerScan());
  ASSERT_TRUE(Eventually([&] { return scan_->Passes() == 1; }));

  ASSERT_TRUE(runner_->SetDisabled(true));
  // Row, runner and status are read without waiting: SetDisabled returns only after the running
  // pass has ended and everything is stored.
  EXPECT_TRUE(library_store_->GetLibraryByIDAndUserID(library_.ID, user_)->Disabled);
  EXPECT_TRUE(runner_->Library().Disabled);
  EXPECT_EQ(StoredStatus(library_.ID), "Stopped");  // its folder is there

  ASSERT_TRUE(runner_->SetDisabled(false));
  EXPECT_FALSE(library_store_->GetLibraryByIDAndUserID(library_.ID, user_)->Disabled);
  EXPECT_FALSE(runner_->Library().Disabled);
  EXPECT_EQ(StoredStatus(library_.ID), "Stopped");
  EXPECT_EQ(scan_->Passes(), 1);  // stopped until a trigger starts it
}

TEST(FormatScanError, MessagesUsersSee) {
  struct Case {
    // Left empty for the case without an error, which the loop passes on as a null pointer and
    // which has to give an empty message.
    std::optional<util::Error> error;
    std::string want;
  };
  // A known file-system cause replaces the whole text, whatever wraps it. A metadata failure keeps
  // its headline and adds the cause if that is known. Anything else is shown in full behind "Scan
  // failed: ".
  const Case cases[] = {
      {std::nullopt, ""},
      {util::Error::Wrap("scan path unavailable: /Movies", domain::FileSystemError("stat", "/h/Movies", ENOENT)),
       "Scan directory does not exist."},
      {util::Error::Wrap("scan path /Movies failed", domain::FileSystemError("open", "/h/Movies/Sub", EACCES)),
       "Scan directory is not accessible. Please check permissions."},
      {util::Error::Wrap("scan path is not directory: /a.mkv", util::Error(domain::kErrPathNotDirectory)),
       "Scan path is not a directory."},
      {util::Error(scan::kErrVideoMetadataTimeout), "Failed to fetch video metadata: request timed out"},
      {util::Error(scan::kErrVideoMetadataFetchFailed), "Failed to fetch video metadata"},
      // The cause of TMDB's fault, without the address that holds the key.
      {util::Error::Wrap(
           scan::kErrVideoMetadataFetchFailed,
           util::Error::Wrap("GET http://tmdb.example/3/search/movie", util::Error(mediameta::tmdb::kErrKeyRejected))),
       "Failed to fetch video metadata: TMDB rejected the API key"},
      {util::Error::Wrap(scan::kErrVideoMetadataFetchFailed, util::Error(mediameta::tmdb::kErrNotTheAPI)),
       "Failed to fetch video metadata: TMDB answered with something that is not its API: check TMDB_BASE_URL"},
      {util::Error::Wrap(scan::kErrVideoMetadataFetchFailed,
                         util::Error("connect failed", http::client::kErrTransport)),
       "Failed to fetch video metadata: TMDB cannot be reached"},
      {util::Error("insert media_items: connection refused"), "Scan failed: insert media_items: connection refused"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatScanError(c.error ? &*c.error : nullptr), c.want) << c.want;
  }
}

}  // namespace runner_test_cc
}  // namespace
}  // namespace medialib::runner
