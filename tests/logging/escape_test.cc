/*
 * Checks that control characters in outside text are made visible, so that such text cannot break
 * out of its log line. The table pins the escaping function itself; the other two tests send
 * hostile text through a logger and read the result from a capture hook. Arguments, titles and
 * field values are escaped, while line feeds in a format string remain.
 */
#include "logging/escape.h"

#include <gtest/gtest.h>

#include "capture.h"
#include "logging/eventlog.h"

namespace logging {
namespace {
namespace escape_test_cc {

TEST(EscapeControls, Table) {
  // A std::string with an explicit length carries the embedded NUL. A backslash is not doubled, so
  // escaped text cannot be turned back reliably: a line feed and a typed \n look alike.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain 文本", "plain 文本"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"\x1b[2Kerased", "\\x1b[2Kerased"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\u009b2J"},
      {"bad \xff utf8", "bad \xef\xbf\xbd utf8"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

// Every way a text reaches a line: plain messages, field names and values,
// framed titles and details. Only the frame's own line feeds remain.
TEST(EscapeControls, LoggerKeepsOutsideTextOnOneLine) {
  auto logger = std::make_shared<Logger>(LoggerOptions{});
  auto capture = std::make_shared<CaptureHook>();
  // Hooks run in the order added, so the capture must come last to see the framed message.
  logger->AddHook(std::make_shared<eventlog::BlockHook>());
  logger->AddHook(capture);
  Entry entry(logger);
  const std::string forged = "x\n------------\n事件: 日志级别更新完成\n------------";
  entry.WithField("key", forged).Infof("set {}", forged);
  eventlog::Warn(entry, forged, {eventlog::Field("日志实例", std::string_view(forged))});
  auto records = capture->records();
  ASSERT_EQ(records.size(), 2u);
  for (const Record& r : records) {
    size_t feeds = std::count(r.message.begin(), r.message.end(), '\n');
    // The frame has three line feeds without details, and a detail line adds a fourth. The forged
    // text brings three more of its own, which would raise the count if they got through.
    EXPECT_EQ(feeds, r.message.find("日志实例") == std::string::npos ? 3u : 4u) << r.message;
  }
  EXPECT_EQ(records[0].message, "\n------------\n事件: set " + EscapeControls(forged) + "\n------------");
}

TEST(EscapeControls, FormattedMessagesKeepTheirOwnLineFeedsOnly) {
  auto logger = std::make_shared<Logger>(LoggerOptions{});
  auto capture = std::make_shared<CaptureHook>();
  logger->AddHook(capture);
  Entry entry(logger);
  std::string_view view = "v\x1b[2K";
  entry.Errorf("failed: {} {} {}\n{}", std::string("a\nb"), "c\rd", view, 7);
  auto records = capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "failed: a\\nb c\\rd v\\x1b[2K\n7");
}

}  // namespace escape_test_cc
}  // namespace
}  // namespace logging
