/*
 * Checks what a scan remembers in memory between passes: folders it may skip, files whose metadata
 * failed, and the last error logged. Folder, file and row facts are built by hand and handed in,
 * so no disk or database is involved. The cache and the failure registry follow one rule:
 * remembered facts count only while they equal the current ones, and any difference, also towards
 * an older time, means that the work is done again. The remaining tests cover the retry delay read
 * from the environment and the suppression of repeated errors.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>

#include "medialib/scan/error_suppressor.h"
#include "medialib/scan/meta_failure.h"
#include "medialib/scan/scan_cache.h"

namespace medialib::scan {
namespace {
namespace scan_memory_test_cc {

using std::chrono::seconds;

util::SysTime At(const char* text) { return util::ParseRFC3339(text).value(); }

TEST(ScanCache, SkipsOnlyWhenFolderAndCatalogueAreUnchanged) {
  // The fraction runs down to nanoseconds because some changes below are a single nanosecond,
  // which a cache keeping coarser times would miss.
  const util::SysTime dir_time = At("2026-01-02T03:04:05.123456789Z");
  const util::SysTime row_time = At("2026-01-02T03:00:00Z");
  ScanResult result{{{"/Movies/a.mkv", {700, row_time, row_time}}, {"/Movies/b.mkv", {900, dir_time, dir_time}}},
                    dir_time,
                    dir_time,
                    "/Movies"};
  media::domain::DirectoryStats stats{5, row_time};

  ScanCacheManager cache;
  EXPECT_FALSE(cache.ShouldSkipDirectoryScan("u1", "/Movies", result, stats));  // nothing remembered yet
  cache.UpdateDirectoryCache("u1", "/Movies", result, stats);
  EXPECT_TRUE(cache.ShouldSkipDirectoryScan("u1", "/Movies", result, stats));
  // Entries belong to a user, so the same folder is still unknown for another one.
  EXPECT_FALSE(cache.ShouldSkipDirectoryScan("u2", "/Movies", result, stats));
  auto entry = cache.GetDirectoryCache("u1", "/Movies");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->DirectoryPath, "/Movies");
  // The folder has 2 videos and the catalogue 5 rows. The two need not agree, as each is compared
  // only with its own earlier value.
  EXPECT_EQ(entry->FileSystemCount, 2);
  EXPECT_EQ(entry->DatabaseCount, 5);

  struct Change {
    const char* what;
    ScanResult result;
    media::domain::DirectoryStats stats;
  };
  // Each variant copies the remembered result and changes one thing, so a failing case names the
  // fact that the cache ignores. This one keeps its times, so only the missing file can give it
  // away.
  ScanResult fewer = result;
  fewer.Files.pop_back();
  ScanResult newer_entry = result;
  newer_entry.DirLatestTime += std::chrono::nanoseconds(1);
  // Changes of one file that leave the count and the newest time alone.
  ScanResult resized = result;
  resized.Files[0].Facts.Size += 1;
  ScanResult older = result;  // copied over keeping the source's older time
  // A day older than before. A check for newer times only would take this file for unchanged.
  older.Files[0].Facts.ModTime -= seconds(86400);
  ScanResult mode_changed = result;
  mode_changed.Files[0].Facts.ChangeTime += std::chrono::nanoseconds(1);
  ScanResult renamed = result;
  renamed.Files[0].Path = "/Movies/c.mkv";
  // All of these are compared with the entry stored above, since the loop never updates the cache,
  // so their order does not matter.
  const Change changes[] = {
      {"video removed", fewer, stats},
      {"newer entry time", newer_entry, stats},
      {"file resized", resized, stats},
      {"file given an older time", older, stats},
      {"file changed in its mode", mode_changed, stats},
      {"file renamed", renamed, stats},
      {"row added", result, {6, row_time}},
      {"row updated", result, {5, row_time + seconds(1)}},
      {"rows lost their time", result, {5, std::nullopt}},
  };
  for (const Change& c : changes) {
    EXPECT_FALSE(cache.ShouldSkipDirectoryScan("u1", "/Movies", c.result, c.stats)) << c.what;
  }

  // A folder without videos or rows has no times on either side. Missing has to equal missing
  // here, or empty folders would be scanned in every pass.
  ScanResult empty{{}, {}, dir_time, "/Empty"};
  cache.UpdateDirectoryCache("u1", "/Empty", empty, {0, std::nullopt});
  EXPECT_TRUE(cache.ShouldSkipDirectoryScan("u1", "/Empty", empty, {0, std::nullopt}));

  cache.ClearCache();
  EXPECT_FALSE(cache.GetDirectoryCache("u1", "/Movies"));
  EXPECT_FALSE(cache.ShouldSkipDirectoryScan("u1", "/Movies", result, stats));
}

TEST(MetaFailureRegistry, RecordsCountsListsAndClears) {
  MetaFailureRegistry registry;
  const util::SysTime t1 = At("2026-01-02T03:04:05.900Z");
  const util::SysTime t2 = At("2026-01-02T04:00:00Z");
  const WalkedFile file{100, t1, t1};
  // Failures of one path are merged into one record: the count grows to 2, the first time stays
  // t1, and the last time and the error text come from the newer call.
  registry.RecordFailure("/Movies/x.mkv", util::Error("first"), t1, file);
  registry.RecordFailure("/Movies/x.mkv", util::Error("probe timed out"), t2, file);
  registry.RecordFailure("/b.mkv", util::Error("e"), t1, file);
  registry.RecordFailure("/B.mkv", util::Error("e"), t1, file);
  registry.RecordFailure("/a.mkv", util::Error("e"), t1, file);

  EXPECT_TRUE(registry.IsFailed("/Movies/x.mkv", file));
  EXPECT_FALSE(registry.IsFailed("/Movies/y.mkv", file));
  std::vector<MetaFailureRecord> records = registry.List();
  std::vector<std::string> paths;
  for (const auto& r : records) paths.push_back(r.Path);
  // Sorted by byte value, so capitals come first: B is 66, M is 77, a is 97 and b is 98. /b.mkv
  // and /B.mkv stay two separate files.
  EXPECT_EQ(paths, (std::vector<std::string>{"/B.mkv", "/Movies/x.mkv", "/a.mkv", "/b.mkv"}));
  const MetaFailureRecord& x = records[1];
  EXPECT_EQ(x.FailCount, 2);
  EXPECT_EQ(x.FirstFailedAt, t1);
  EXPECT_EQ(x.LastFailedAt, t2);
  EXPECT_EQ(x.LastError, "probe timed out");

  // Pins the zone, since the expected text is in UTC, and tzset makes the C library read the new
  // value. In the output the fraction is cut and not rounded: 05.900 becomes 05.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatMetaFailureRecords({x}),
            (std::vector<std::string>{"path=/Movies/x.mkv fail_count=2 first_failed_at=2026-01-02T03:04:05Z "
                                      "last_failed_at=2026-01-02T04:00:00Z error=probe timed out"}));

  EXPECT_FALSE(registry.Remove("/nothing.mkv"));
  EXPECT_TRUE(registry.Remove("/a.mkv"));
  EXPECT_FALSE(registry.IsFailed("/a.mkv", file));
  // Clear returns how many records it dropped: four paths were recorded and one was removed, which
  // leaves 3. A second call finds nothing.
  EXPECT_EQ(registry.Clear(), 3);
  EXPECT_EQ(registry.Clear(), 0);
  EXPECT_TRUE(registry.List().empty());
}

// A failed file counts as failed while the walk finds it as it was at its
// latest failure; any change of its size or times lets it be tried again.
TEST(MetaFailureRegistry, AFileThatChangedSinceItFailedIsNoLongerFailed) {
  const util::SysTime t = At("2026-01-02T03:04:05.123456789Z");
  const WalkedFile failed{4096, t, t};
  // Size, modification time and change time each count on their own. A copy that keeps an older
  // modification time, for example, still differs, and no case needs a newer time to be noticed.
  struct Case {
    const char* what;
    WalkedFile walked;
    bool is_failed;
  } cases[] = {
      {"unchanged", failed, true},
      {"completed or replaced: another size", {8192, t, t}, false},
      {"rewritten in place: another modification time", {4096, t + std::chrono::nanoseconds(1), t}, false},
      {"copied over with an older time", {4096, t - seconds(3600), t + seconds(1)}, false},
      {"made readable: another change time", {4096, t, t + seconds(1)}, false},
  };
  for (const Case& c : cases) {
    MetaFailureRegistry registry;
    registry.RecordFailure("/Movies/x.mkv", util::Error("not playable"), t, failed);
    EXPECT_EQ(registry.IsFailed("/Movies/x.mkv", c.walked), c.is_failed) << c.what;
  }
  // A new failure records the file as walked then.
  MetaFailureRegistry registry;
  registry.RecordFailure("/Movies/x.mkv", util::Error("not playable"), t, failed);
  registry.RecordFailure("/Movies/x.mkv", util::Error("cut short"), t, {8192, t, t});
  // Only the facts of the latest failure are kept, so the earlier state of the file, though it
  // failed once too, no longer counts as failed.
  EXPECT_FALSE(registry.IsFailed("/Movies/x.mkv", failed));
  EXPECT_TRUE(registry.IsFailed("/Movies/x.mkv", {8192, t, t}));
}

// A failure that TMDB's answer caused is tried again once its time has
// come, though the file did not change; a later failure of another kind
// waits for a change again.
TEST(MetaFailureRegistry, AFailureWithARetryTimeIsTriedOnceItComes) {
  // IsFailed and RetryDue take no time argument and go by the real clock, so the cases are set
  // around now, with an hour or a second to spare.
  const util::SysTime now = std::chrono::system_clock::now();
  const WalkedFile file{4096, now, now};
  struct Case {
    const char* what;
    std::optional<util::SysTime> retry_at;
    bool is_failed;
  } cases[] = {
      {"no retry time", std::nullopt, true},
      {"retry time to come", now + std::chrono::hours(1), true},
      {"retry time passed", now - seconds(1), false},
  };
  for (const Case& c : cases) {
    MetaFailureRegistry registry;
    registry.RecordFailure("/Movies/x.mkv", util::Error("unusable answer"), now - std::chrono::hours(24), file,
                           c.retry_at);
    // A second file without a retry time, to show that a due retry frees only its own file.
    registry.RecordFailure("/Movies/y.mkv", util::Error("not playable"), now, file);
    EXPECT_EQ(registry.IsFailed("/Movies/x.mkv", file), c.is_failed) << c.what;
    // RetryDue has to agree with IsFailed: a file is listed only when its time has passed. One
    // without a retry time is failed but never due.
    EXPECT_EQ(registry.RetryDue(), c.is_failed ? std::vector<std::string>{} : std::vector<std::string>{"/Movies/x.mkv"})
        << c.what;
    EXPECT_TRUE(registry.IsFailed("/Movies/y.mkv", file)) << c.what;
  }
  MetaFailureRegistry registry;
  registry.RecordFailure("/Movies/x.mkv", util::Error("unusable answer"), now, file, now - seconds(1));
  // The later failure brings no retry time, and that wipes the earlier one, although it had
  // already passed.
  registry.RecordFailure("/Movies/x.mkv", util::Error("not playable"), now, file);
  EXPECT_TRUE(registry.IsFailed("/Movies/x.mkv", file));
  EXPECT_TRUE(registry.RetryDue().empty());
}

TEST(MetaFailureRegistry, AnswerRetryDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    std::chrono::seconds delay;
  } cases[] = {
      {"", kDefaultAnswerRetryDelay},
      {"90", seconds(90)},
      {" 5 ", seconds(5)},
      {"0", kDefaultAnswerRetryDelay},
      {"-3", kDefaultAnswerRetryDelay},
      {"1h", kDefaultAnswerRetryDelay},
      {"9999999999999", kDefaultAnswerRetryDelay},
  };
  for (const Case& c : cases) {
    setenv("ZEQ_MOVIE_ANSWER_RETRY_SECONDS", c.value, 1);
    EXPECT_EQ(AnswerRetryDelayFromEnv(), c.delay) << c.value;
  }
  // Tests the unset variable, which differs from the empty one above, and also leaves the
  // environment clean for later tests in this process.
  unsetenv("ZEQ_MOVIE_ANSWER_RETRY_SECONDS");
  EXPECT_EQ(AnswerRetryDelayFromEnv(), kDefaultAnswerRetryDelay);
}

TEST(RepeatedErrorSuppressor, LogsFirstChangedAndAfterSuccess) {
  RepeatedErrorSuppressor suppressor;
  const util::Status a = util::Fail("A");
  const util::Status b = util::Fail("B");
  const util::Status ok = util::Ok();
  // Only the last outcome is remembered. The second A is a repeat and stays silent, B differs and
  // is logged, and A after B is logged again though it was seen before. A success is never logged
  // but clears the memory, so the A after it counts as new.
  const std::pair<const util::Status*, bool> steps[] = {{&a, true}, {&a, false},  {&b, true},
                                                        {&a, true}, {&ok, false}, {&a, true}};
  int step = 0;
  for (const auto& [outcome, want] : steps) {
    EXPECT_EQ(suppressor.ShouldLogAndUpdate(*outcome), want) << "step " << step++;
  }
}

}  // namespace scan_memory_test_cc
}  // namespace
}  // namespace medialib::scan
