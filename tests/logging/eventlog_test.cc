/*
 * Covers how an event becomes a framed block and how hooks treat it on the way to the output. The
 * eventlog functions frame their message themselves and mark the record with a field; BlockHook
 * frames messages without that mark and removes the mark from the others. Hooks run in the order
 * added, so each test puts the capture hook last to see the final record. The remaining tests
 * cover level names and the process-wide manager that hands out one logger per module.
 */
#include "logging/eventlog.h"

#include <gtest/gtest.h>

#include "capture.h"
#include "logging/logger_manager.h"

namespace logging {
namespace {
namespace eventlog_test_cc {

using eventlog::BlockHook;

TEST(EventLog, Format) {
  EXPECT_EQ(eventlog::Format("服务销毁完成", {"服务标识: media:42", "耗时: 1.5s"}),
            "\n------------\n事件: 服务销毁完成\n服务标识: media:42\n耗时: 1.5s\n------------");
  EXPECT_EQ(eventlog::Format("x", {}), "\n------------\n事件: x\n------------");
  EXPECT_EQ(eventlog::Format("", {}), "\n------------\n事件: \n------------");
  // A detail or title holding a line feed cannot add a line of its own.
  EXPECT_EQ(eventlog::Format("t\n------------", {"a\nb"}),
            "\n------------\n事件: t\\n------------\na\\nb\n------------");
}

TEST(EventLog, LaidOutDetailsKeepTheirLines) {
  std::shared_ptr<Logger> logger = std::make_shared<Logger>(LoggerOptions{});
  auto capture = std::make_shared<CaptureHook>();
  logger->AddHook(std::make_shared<BlockHook>());
  logger->AddHook(capture);
  // The title is plain text and gets escaped, while details passed as Escaped are taken as laid
  // out already, so "a: 1\nb: 2" becomes two lines.
  eventlog::LogLaidOut(Entry(logger), Level::kInfo, "t\nx", {Escaped("a: 1\nb: 2"), Escaped("c")});
  auto records = capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "\n------------\n事件: t\\nx\na: 1\nb: 2\nc\n------------");
  // The mark is internal: BlockHook has taken it off before the capture sees the record.
  EXPECT_EQ(records[0].Find(eventlog::kFormattedField), nullptr);
}

TEST(EventLog, Fields) {
  EXPECT_EQ(eventlog::Field("数量", 3), "数量: 3");
  EXPECT_EQ(eventlog::Field("x", true), "x: true");
  EXPECT_EQ(eventlog::Field("id", uint64_t{7}), "id: 7");
  // A string literal converts to bool more readily than to a string class, so this also shows that
  // text is not printed as true.
  EXPECT_EQ(eventlog::Field("名称", "某剧"), "名称: 某剧");
  // A value from a client cannot start a line of its own.
  EXPECT_EQ(eventlog::Field("名称", "a\r\n事件: forged\x01"), "名称: a\\r\\n事件: forged\\x01");
  auto start = std::chrono::steady_clock::now() - std::chrono::seconds(90);
  // Slightly more than 90 seconds have passed by the time this runs, so only the start of the text
  // is fixed.
  EXPECT_TRUE(eventlog::DurationField(start).starts_with("耗时: 1m30")) << eventlog::DurationField(start);
}

struct Logged {
  std::shared_ptr<Logger> logger = std::make_shared<Logger>(LoggerOptions{});
  std::shared_ptr<CaptureHook> capture = std::make_shared<CaptureHook>();
  // The capture is added after the given hooks and therefore records what they leave behind.
  Logged(std::vector<std::shared_ptr<Hook>> hooks) {
    for (auto& h : hooks) logger->AddHook(h);
    logger->AddHook(capture);
  }
};

TEST(BlockHook, FramesPlainMessagesOnce) {
  Logged out({std::make_shared<BlockHook>()});
  Entry entry(out.logger);
  entry.Log(Level::kInfo, "abc");
  eventlog::Info(entry, "abc");
  // Only a true value marks a record as framed. With false the message is framed as usual and the
  // field stays on the record; a string "true" is not taken as the mark either, and its field
  // stays too.
  entry.WithField(eventlog::kFormattedField, false).Log(Level::kInfo, "m");
  entry.WithField(eventlog::kFormattedField, std::string("true")).Log(Level::kInfo, "n");
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 4u);
  const std::string framed = "\n------------\n事件: abc\n------------";
  EXPECT_EQ(records[0].message, framed);
  EXPECT_EQ(records[1].message, framed);
  EXPECT_TRUE(records[1].fields.empty());
  EXPECT_EQ(records[2].message, "\n------------\n事件: m\n------------");
  ASSERT_EQ(records[2].fields.size(), 1u);
  EXPECT_EQ(records[2].fields[0].name, "eventlog_formatted");
  EXPECT_EQ(records[3].fields.size(), 1u);
}

TEST(BlockHook, LevelFilters) {
  Logged out({std::make_shared<BlockHook>()});
  out.logger->SetLevel(Level::kWarning);
  Entry entry(out.logger);
  // Both info calls fall below the warning threshold and never reach the hooks.
  eventlog::Info(entry, "hidden");
  entry.Infof("hidden {}", 1);
  eventlog::Warn(entry, "shown", {"a: 1"});
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::kWarning);
}

TEST(PrefixHook, PrefixThenFrame) {
  // The prefix hook has to come first: a plain message then gets its prefix inside the frame,
  // after 事件. An event that is already framed gets it in front of the whole block, before the
  // opening line feed.
  Logged out({std::make_shared<PrefixHook>(), std::make_shared<BlockHook>()});
  Entry entry = Entry(out.logger).WithField(kPrefixField, std::string("⚡media 👤42"));
  entry.Log(Level::kInfo, "m");
  eventlog::Info(entry, "t", {"a: 1"});
  // An empty prefix adds nothing, not even the colon, but its field is removed like the others.
  Entry(out.logger).WithField(kPrefixField, std::string()).Log(Level::kInfo, "bare");
  auto records = out.capture->records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "\n------------\n事件: ⚡media 👤42: m\n------------");
  EXPECT_EQ(records[1].message, "⚡media 👤42: \n------------\n事件: t\na: 1\n------------");
  EXPECT_EQ(records[2].message, "\n------------\n事件: bare\n------------");
  for (const auto& r : records) EXPECT_TRUE(r.fields.empty());
}

TEST(Levels, Parse) {
  struct Case {
    const char* name;
    std::optional<Level> want;
  };
  // Case does not matter and "warn" is accepted as a short form, while unknown and empty names
  // give no level.
  const Case cases[] = {{"WARN", Level::kWarning}, {"warning", Level::kWarning}, {"Info", Level::kInfo},
                        {"panic", Level::kPanic},  {"trace", Level::kTrace},     {"verbose", std::nullopt},
                        {"", std::nullopt}};
  for (const Case& c : cases) {
    auto got = ParseLevel(c.name);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.name;
    }
  }
  EXPECT_EQ(LevelName(Level::kWarning), "warning");
}

TEST(LoggerManager, ModuleLoggers) {
  // The icons go by position: the first part gets ⚡, the second 👤, and the third is added bare.
  EXPECT_EQ(FormatPrefixWithIcons({"media", "42"}), "⚡media 👤42");
  EXPECT_EQ(FormatPrefixWithIcons({"media", "42", "mediameta"}), "⚡media 👤42 mediameta");
  EXPECT_EQ(FormatPrefixWithIcons({"media"}), "⚡media");
  EXPECT_EQ(FormatPrefixWithIcons({}), "");

  auto& manager = LoggerManager::GetInstance();
  // The manager lives as long as the process, so this holds only if nothing has asked it for a
  // logger before.
  EXPECT_TRUE(manager.GetAllLoggerInfos().empty());
  Entry first = manager.GetLogger("media", {"42"});
  Entry second = manager.GetLogger("media", {"43"});
  // The key alone selects the logger; the prefix parts belong to the entry.
  EXPECT_EQ(first.logger(), second.logger());
  EXPECT_EQ(first.logger()->level(), Level::kInfo);
  auto infos = manager.GetAllLoggerInfos();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Key, "media");
  // Prefix holds the parts of the latest request, while Prefixes collects the formatted text of
  // both.
  EXPECT_EQ(infos[0].Prefix, std::vector<std::string>{"43"});
  EXPECT_EQ(infos[0].Prefixes, (std::vector<std::string>{"⚡media 👤42", "⚡media 👤43"}));
  EXPECT_EQ(infos[0].Level, "info");

  ASSERT_TRUE(manager.SetLevel("media", "WARN").has_value());
  EXPECT_EQ(manager.GetAllLoggerInfos()[0].Level, "warning");
  // The entry was handed out before the level changed, and follows it because it shares the
  // logger.
  EXPECT_FALSE(first.Enabled(Level::kInfo));
  auto missing = manager.SetLevel("nosuch", "info");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "logger nosuch not found");
  EXPECT_FALSE(manager.SetLevel("media", "verbose").has_value());
}

}  // namespace eventlog_test_cc
}  // namespace
}  // namespace logging

namespace logging {
namespace {
namespace eventlog_test_cc {

TEST(MarkerHook, UnframedLoggerHidesTheMarker) {
  auto logger = std::make_shared<Logger>(LoggerOptions{});
  auto capture = std::make_shared<CaptureHook>();
  // SetHooks installs the whole list at once. With no BlockHook here to remove the mark,
  // MarkerHook does it, and the frame comes from eventlog::Info itself.
  logger->SetHooks({std::make_shared<eventlog::MarkerHook>(), capture});
  eventlog::Info(Entry(logger), "影视应用启动", {"版本: 1.0.0"});
  auto records = capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "\n------------\n事件: 影视应用启动\n版本: 1.0.0\n------------");
  EXPECT_TRUE(records[0].fields.empty());
}

}  // namespace eventlog_test_cc
}  // namespace
}  // namespace logging
