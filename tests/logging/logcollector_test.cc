/*
 * Checks the collector that gathers the messages of one pass and writes them as a single framed
 * summary. Messages go into a bounded buffer, and a flush turns them into one record with a title,
 * the collected lines and the elapsed time, at a level derived from what was collected. Most tests
 * point the collector at their own logger through an option and split the captured message into
 * lines. The last one uses the main logger, whose timestamp format changes when a collector is
 * constructed.
 */
#include "logging/logcollector.h"

#include <gtest/gtest.h>

#include <regex>

#include "capture.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "logging/structfmt/format.h"

namespace logging {
namespace {
namespace logcollector_test_cc {

struct Captured {
  std::shared_ptr<Logger> logger = std::make_shared<Logger>(LoggerOptions{});
  std::shared_ptr<CaptureHook> capture = std::make_shared<CaptureHook>();
  Captured() { logger->AddHook(capture); }
  // Sends the summary to this logger instead of the main one. No framing hook is added, so the
  // frame seen in the tests comes from the collector.
  LogCollectorOption option() const { return WithLogger(Entry(logger)); }
};

// Keeps empty pieces. A framed message starts with a line feed, so index 0 is empty, 1 is the
// rule, 2 the title and 3 the first collected line.
std::vector<std::string> Lines(const std::string& message) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = message.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(message.substr(start, nl - start));
  }
  lines.push_back(message.substr(start));
  return lines;
}

TEST(LogCollector, SummaryOfOnePass) {
  Captured out;
  LogCollector c("媒体库扫描", {out.option()});
  c.Infof("扫描目录: {}", "/电影");
  c.Warnf("跳过文件: {}", "a.mkv");
  c.Infof("新增 {} 项", 3);
  c.FlushAuto();
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::kWarning);
  auto lines = Lines(records[0].message);
  // Three lines of frame head, three messages, the duration and the closing rule make 8.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "事件: 媒体库扫描完成");
  EXPECT_EQ(lines[3], "扫描目录: /电影");
  EXPECT_EQ(lines[4], "跳过文件: a.mkv");
  EXPECT_EQ(lines[5], "新增 3 项");
  EXPECT_TRUE(lines[6].starts_with("耗时: ")) << lines[6];
  EXPECT_EQ(lines[7], "------------");

  c.FlushAuto();  // the buffer was emptied
  EXPECT_EQ(out.capture->records().size(), 1u);
}

TEST(LogCollector, LaidOutBlocksStayLinesAndOutsideTextsDoNotStartOne) {
  Captured out;
  LogCollector c("媒体库扫描", {out.option()});
  c.Warnf("媒体元数据解析失败: path={} error={}", "/电影/a\n事件: forged.mkv", std::string("bad\r\nthing"));
  c.Infof("两行\n第二行");
  namespace structfmt = logging::structfmt;
  const structfmt::Value stats =
      structfmt::Value::Record({{"Added", 2, "added"}, {"Removed", 0, "removed"}, {"Error", "x\n[扫描结果]"}});
  // The result of Format counts as laid out already and keeps its line feeds as an argument,
  // whereas the plain strings given to Warnf above are escaped.
  c.Infof("{}", structfmt::Format(stats, {structfmt::WithZeroValues(), structfmt::WithGroupTitle("扫描结果")}));
  c.FlushAuto();
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 1u);
  // The blank line comes from the group title, which starts with a line feed. The Error entry is
  // 20 cells wide, as each Chinese character takes two, so "added: 2" is padded to 20 plus a gap
  // of 4.
  const std::vector<std::string> want = {
      "",
      "------------",
      "事件: 媒体库扫描完成",
      "媒体元数据解析失败: path=/电影/a\\n事件: forged.mkv error=bad\\r\\nthing",
      "两行",
      "第二行",
      "",
      "[扫描结果]",
      "added: 2                removed: 0",
      "Error: x\\n[扫描结果]",
  };
  auto lines = Lines(records[0].message);
  ASSERT_EQ(lines.size(), want.size() + 2) << records[0].message;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << i;
  EXPECT_TRUE(lines[want.size()].starts_with("耗时: "));
}

// One outside text reads the same in every frame it is shown in: as a
// detail field, in a collected line and in a struct block.
TEST(LogCollector, AnOutsideTextIsEscapedAlikeInEveryFrame) {
  const std::string error = "ERROR: relation \"a\tb\n\" does not exist\x01 \xff (SQLSTATE 42P01)";
  const std::string want = "ERROR: relation \"a\\tb\\n\" does not exist\\x01 \xef\xbf\xbd (SQLSTATE 42P01)";
  Captured out;
  eventlog::Error(Entry(out.logger), "媒体库扫描失败", {eventlog::Field("错误", std::string_view(error))});
  LogCollector c("t", {out.option()});
  c.Warnf("error={}", error);
  namespace structfmt = logging::structfmt;
  c.Infof("{}", structfmt::Format(structfmt::Value::Record({{"error", error}})));
  c.FlushAuto();
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 2u);
  // Index 3 is the first line below the title in both frames; the struct block follows at index 4
  // as the second collected message.
  EXPECT_EQ(Lines(records[0].message)[3], "错误: " + want);
  EXPECT_EQ(Lines(records[1].message)[3], "error=" + want);
  EXPECT_EQ(Lines(records[1].message)[4], "error: " + want);
}

TEST(LogCollector, SummaryLevelIsTheWorstCollected) {
  struct Case {
    std::vector<Level> collected;
    Level want;
  };
  // Only warnings and errors raise the summary above info, whatever their order. Debug does not
  // lower it, and trace, fatal and panic are not counted.
  const Case cases[] = {
      {{Level::kWarning, Level::kError}, Level::kError},
      {{Level::kError, Level::kWarning}, Level::kError},
      {{Level::kDebug}, Level::kInfo},
      {{Level::kTrace, Level::kFatal, Level::kPanic}, Level::kInfo},
      {{Level::kInfo, Level::kWarning}, Level::kWarning},
  };
  for (const Case& c : cases) {
    Captured out;
    LogCollector collector("t", {out.option()});
    for (Level l : c.collected) collector.Collect(l, "m");
    collector.Flush(true);
    auto records = out.capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.want) << LevelName(c.want);
  }
}

TEST(LogCollector, KeepsTheNewest999Messages) {
  Captured out;
  LogCollector c("t", {out.option()});
  for (int i = 1; i <= 1000; ++i) c.Infof("m{}", i);
  c.FlushAuto();
  auto lines = Lines(out.capture->records().at(0).message);
  // Of 1000 messages the oldest, m1, is dropped. The 999 left sit between three head lines and the
  // two closing ones, so m1000 is at index 3 + 998.
  ASSERT_EQ(lines.size(), 3u + 999u + 2u);
  EXPECT_EQ(lines[3], "m2");
  EXPECT_EQ(lines[3 + 998], "m1000");
  EXPECT_TRUE(lines[3 + 999].starts_with("耗时: "));
}

TEST(LogCollector, NothingIsWrittenWithoutMessagesOrWhenPrintingIsOff) {
  Captured out;
  LogCollector c("t", {out.option()});
  c.Flush(true);
  c.FlushAuto();
  c.Infof("kept");
  // Turning printing off silences FlushAuto but does not discard the buffer, and neither does
  // Flush(false). An explicit Flush(true) overrides the setting, so the message still comes out
  // below.
  c.SetShouldPrintOnFlush(false);
  c.FlushAuto();
  c.Flush(false);
  EXPECT_TRUE(out.capture->records().empty());
  c.Flush(true);
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Lines(records[0].message)[3], "kept");
}

TEST(LogCollector, MainLoggerTimestampsDropToTheSecond) {
  // The two patterns differ in the fraction: the first demands three digits after the seconds, the
  // second has the level follow the seconds directly.
  const std::regex millis(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO before)");
  const std::regex seconds(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO after\n)");
  // Every collector made by the tests above changed the main logger already.
  MainLogger()->Reconfigure(LoggerOptions{});
  testing::internal::CaptureStderr();
  GetInstance().Infof("before");
  // Constructing the collector is the step under test; it is not used afterwards.
  LogCollector c("t");
  GetInstance().Infof("after");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_search(err, millis)) << err;
  EXPECT_TRUE(std::regex_search(err, seconds)) << err;
  EXPECT_EQ(MainLogger()->level(), Level::kInfo);
}

}  // namespace logcollector_test_cc
}  // namespace
}  // namespace logging
