/*
 * Runs the behaviour recorder against temporary folders and checks both places a record goes: a
 * JSON line in a file and a framed entry on the logger passed in. A capture hook on that logger
 * holds the entries for comparison. The cases cover the exact text of a record, rotation at the
 * size limit, a path that cannot be created, and the process-wide recorder, which takes its folder
 * from the environment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture.h"
#include "logging/behaviorlog/recorder.h"
#include "support/temp_dir.h"
#include "util/timefmt.h"

namespace logging::behaviorlog {
namespace {
namespace behaviorlog_test_cc {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Keys(const util::Json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

struct Captured {
  // Written records are logged at debug level, so a higher threshold would drop them before the
  // hook.
  std::shared_ptr<Logger> logger = std::make_shared<Logger>(LoggerOptions{.level = Level::kDebug});
  std::shared_ptr<CaptureHook> capture = std::make_shared<CaptureHook>();
  Captured() { logger->AddHook(capture); }
  Entry entry() const { return Entry(logger); }
};

TEST(BehaviorLog, MinimalAndFullRecords) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/a/b/behavior.jsonl";  // missing folders are created
  Recorder recorder(path, kMaxBytes);
  Captured out;
  const auto before = std::chrono::system_clock::now();
  recorder.Record(out.entry(), {.Module = "medialib", .Source = "scan", .Action = "scan", .Resource = "library"});
  const auto after = std::chrono::system_clock::now();

  const auto given = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::nanoseconds(1500);
  recorder.Record(out.entry(), {.Time = given,
                                .Module = "media",
                                .ActorID = "42",
                                .Source = "debug",
                                .Action = "delete",
                                .Resource = "media_item",
                                .ResourceID = "7",
                                .Count = 2,
                                .Status = "ok",
                                .Attributes = {{"b", 1}, {"a", "x<y>&"}}});

  std::istringstream lines(ReadFile(path));
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, rest));

  util::Json minimal = *util::ParseJson(first);
  // This is the written order, not the alphabetical one, and optional fields left unset have no
  // key.
  EXPECT_EQ(Keys(minimal), (std::vector<std::string>{"time", "module", "source", "action", "resource"}));
  auto stamped = util::ParseRFC3339(minimal["time"].get<std::string>());
  ASSERT_TRUE(stamped.has_value());
  // The stamp must keep the clock's resolution: cut to whole seconds, it could parse to a moment
  // earlier than `before`.
  EXPECT_LE(before, *stamped);
  EXPECT_LE(*stamped, after);

  EXPECT_EQ(second, "{\"time\":\"" + util::FormatRFC3339(given) +
                        "\",\"module\":\"media\",\"actorId\":\"42\",\"source\":\"debug\",\"action\":\"delete\","
                        "\"resource\":\"media_item\",\"resourceId\":\"7\",\"count\":2,\"status\":\"ok\","
                        "\"attributes\":{\"a\":\"x\\u003cy\\u003e\\u0026\",\"b\":1}}");

  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].level, Level::kDebug);
  // The log block shows the attribute text without JSON escapes and has no line for the actor id
  // 42.
  EXPECT_EQ(records[1].message,
            "\n------------\n事件: 用户行为记录\n模块: media\n来源: debug\n动作: delete\n资源: media_item\n资源ID: 7\n"
            "数量: 2\n状态: ok\n属性: map[a:x<y>& b:1]\n------------");
  // Empty attributes still get a line here, although the JSON line omits the key.
  EXPECT_NE(records[0].message.find("\n属性: map[]\n"), std::string::npos);
}

TEST(BehaviorLog, RotatesBeforePassingTheLimit) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("behavior.jsonl", "");
  // Leaves room for exactly 60 bytes: 57 characters plus two quotes and a line feed fill the file
  // to the limit without rotating it.
  fs::resize_file(path, kMaxBytes - 60);
  dir.Write("behavior.jsonl.1", "older backup\n");
  Recorder recorder(path, kMaxBytes);

  // A JSON text of n characters is a line of n + 3 bytes with its quotes.
  ASSERT_TRUE(recorder.Write(std::string(57, 'x')).has_value());
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kMaxBytes));
  EXPECT_EQ(ReadFile(path + ".1"), "older backup\n");

  // This line has 61 bytes and the file is full, so the full file first moves to ".1", replacing
  // the older backup, and the line starts a new file.
  const std::string line = "\"" + std::string(58, 'y') + "\"\n";
  ASSERT_TRUE(recorder.Write(std::string(58, 'y')).has_value());
  EXPECT_EQ(ReadFile(path), line);
  EXPECT_EQ(fs::file_size(path + ".1"), static_cast<uintmax_t>(kMaxBytes));

  // A limit of 0 turns rotation off: the file is already twice the usual limit, and "1\n" just
  // adds 2 bytes.
  Recorder unlimited(path, 0);
  fs::resize_file(path, kMaxBytes * 2);
  ASSERT_TRUE(unlimited.Write(1).has_value());
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kMaxBytes * 2 + 2));
}

TEST(BehaviorLog, FailedWriteIsLoggedOnly) {
  testsupport::TempDir dir;
  // A regular file stands where the folder would have to be, so creating the path fails.
  const std::string blocker = dir.Write("not-a-folder", "x");
  Recorder recorder(blocker + "/behavior.jsonl", kMaxBytes);
  Captured out;
  recorder.Record(out.entry(), {.Module = "medialib", .Action = "scan"});
  auto records = out.capture->records();
  // The failure adds a second entry, a warning; Record itself reports nothing to its caller, while
  // Write returns the error.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].level, Level::kWarning);
  EXPECT_TRUE(
      records[1].message.starts_with("\n------------\n事件: 用户行为记录写入失败\n模块: medialib\n动作: scan\n错误: "))
      << records[1].message;
  EXPECT_FALSE(recorder.Write(1).has_value());
}

TEST(BehaviorLog, ProcessRecorderWritesIntoTheLogFolder) {
  testsupport::TempDir dir;
  // Must be set before Record runs, because the folder is looked up no earlier than that call; it
  // is unset again so that later tests do not inherit this folder.
  setenv("ZEQ_MOVIE_LOG_DIR", (dir.path() + "/log").c_str(), 1);
  Record(Captured().entry(), {.Module = "medialib", .Source = "scan", .Action = "scan", .Resource = "library"});
  unsetenv("ZEQ_MOVIE_LOG_DIR");
  EXPECT_NE(ReadFile(dir.path() + "/log/behavior.jsonl").find("\"module\":\"medialib\""), std::string::npos);
}

}  // namespace behaviorlog_test_cc
}  // namespace
}  // namespace logging::behaviorlog
