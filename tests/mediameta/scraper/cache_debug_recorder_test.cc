/*
 * Checks how cache hits and misses are summed up over one recording. Start opens a recording, each
 * request collects its own events, FinishRequest adds them to the totals, and Stop closes the
 * recording and returns the summary. A request counts only if it was both created and finished
 * within the same recording.
 */
#include "mediameta/cache_debug_recorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace mediameta {
namespace {
namespace cache_debug_recorder_test_cc {

tmdb::CacheEvent Hit(std::string resource) { return {.Type = "hit", .Resource = std::move(resource)}; }
tmdb::CacheEvent Miss(std::string resource) { return {.Type = "miss", .Resource = std::move(resource)}; }

void Call(cacheDebugRecorder& recorder, std::string entry, std::vector<tmdb::CacheEvent> events) {
  auto request = recorder.NewRequest(std::move(entry));
  for (const auto& e : events) request->Record(e);
  recorder.FinishRequest(*request);
}

TEST(CacheDebugRecorderTest, PartialHitSummaryByEntryAndResource) {
  cacheDebugRecorder recorder;
  recorder.Start();
  Call(recorder, "SearchTVCandidates", {});
  // The event of type "other" is neither a hit nor a miss, and it adds no entry to the resources,
  // which stay at two.
  Call(recorder, "ExtractByFile", {Hit("movie_detail"), Miss("movie_credits"), {.Type = "other", .Resource = "x"}});
  CacheDebugSummary s = recorder.Stop(std::chrono::system_clock::now());
  EXPECT_EQ(s.Result, "partial_hit");
  EXPECT_EQ(s.RequestCount, 2);
  EXPECT_EQ(s.HitCount, 1);
  EXPECT_EQ(s.MissCount, 1);
  ASSERT_EQ(s.Entries.size(), 2u);
  EXPECT_EQ(s.Entries[0].Entry, "ExtractByFile");  // name order
  EXPECT_EQ(s.Entries[0].Result, "partial_hit");
  EXPECT_EQ(s.Entries[0].RequestCount, 1);
  EXPECT_EQ(s.Entries[1].Entry, "SearchTVCandidates");
  // A request without events still raises the request count, but its entry gets a result of its
  // own instead of all_miss.
  EXPECT_EQ(s.Entries[1].Result, "no_cache_event");
  EXPECT_EQ(s.Entries[1].RequestCount, 1);
  ASSERT_EQ(s.Resources.size(), 2u);
  EXPECT_EQ(s.Resources[0].Resource, "movie_credits");
  EXPECT_EQ(s.Resources[0].Result, "all_miss");
  EXPECT_EQ(s.Resources[1].Resource, "movie_detail");
  EXPECT_EQ(s.Resources[1].Result, "all_hit");

  util::Json j = s;
  EXPECT_EQ(j["entries"][0]["entry"], "ExtractByFile");
  EXPECT_EQ(j["resources"][1]["hitCount"], 1);
}

TEST(CacheDebugRecorderTest, CallsOutsideOneRecordingAreNotCounted) {
  cacheDebugRecorder recorder;
  // Created while nothing is being recorded, so finishing it after Start adds nothing.
  auto before_start = recorder.NewRequest("A");
  before_start->Record(Hit("r"));
  recorder.Start();
  recorder.FinishRequest(*before_start);

  auto across_stop = recorder.NewRequest("B");
  across_stop->Record(Miss("r"));
  CacheDebugSummary first = recorder.Stop(std::chrono::system_clock::now());
  recorder.FinishRequest(*across_stop);
  EXPECT_EQ(first.RequestCount, 0);
  EXPECT_EQ(first.Result, "no_cache_event");

  // Also created while idle; it is finished during a later recording and still must not count.
  auto across_restart = recorder.NewRequest("C");
  recorder.Start();
  auto second_recording = recorder.NewRequest("D");
  recorder.Start();  // a restart drops what the previous one gathered
  // D belongs to the recording that the second Start dropped. Only E remains, with its two hits.
  recorder.FinishRequest(*second_recording);
  Call(recorder, "E", {Hit("r"), Hit("r")});
  recorder.FinishRequest(*across_restart);
  CacheDebugSummary second = recorder.Stop(std::chrono::system_clock::now());
  ASSERT_EQ(second.Entries.size(), 1u);
  EXPECT_EQ(second.Entries[0].Entry, "E");
  EXPECT_EQ(second.Result, "all_hit");
  EXPECT_EQ(second.HitCount, 2);
}

TEST(CacheDebugRecorderTest, StopWhileIdleGivesTheZeroWindow) {
  cacheDebugRecorder recorder;
  CacheDebugSummary s = recorder.Stop(std::chrono::system_clock::now());
  EXPECT_EQ(s.StartedAt, util::SysTime{});
  EXPECT_EQ(s.Result, "no_cache_event");
  util::Json j = s;
  EXPECT_EQ(j["startedAt"], "0001-01-01T00:00:00Z");
  // Empty lists are left out of the JSON, not written as empty arrays.
  EXPECT_FALSE(j.contains("entries"));
  EXPECT_FALSE(j.contains("resources"));
}

TEST(CacheDebugRecorderTest, ConcurrentCallsAllCount) {
  cacheDebugRecorder recorder;
  recorder.Start();
  std::vector<std::thread> threads;
  // Eight threads make 50 calls each, with one hit and one miss per call, so each total must be
  // 400. An update lost between threads would show as a lower number.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) Call(recorder, "ExtractByFile", {Hit("a"), Miss("b")});
    });
  }
  // All threads must end before Stop, or calls finished later would fall outside the recording.
  for (auto& t : threads) t.join();
  CacheDebugSummary s = recorder.Stop(std::chrono::system_clock::now());
  EXPECT_EQ(s.RequestCount, 400);
  EXPECT_EQ(s.HitCount, 400);
  EXPECT_EQ(s.MissCount, 400);
}

}  // namespace cache_debug_recorder_test_cc
}  // namespace
}  // namespace mediameta
