/*
 * Checks how SRT, WebVTT and ASS/SSA content becomes plain text, and which error messages bad
 * input gives. A table pairs file names and contents with the exact text or error expected;
 * PlainText sends each pair through ParseSubtitleContent and, on success,
 * CollectSubtitlePlainText. Further tests cover the size limit of the plain text and
 * LoadSubtitleFile, which works on files in a temporary folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "mediaprobe/subtitle/enrich.h"
#include "mediaprobe/subtitle/subtitle_file.h"
#include "mediaprobe/subtitle/subtitles.h"
#include "support/temp_dir.h"

namespace mediaprobe::subtitle {
namespace {
namespace readers_test_cc {

// The plain text of `content` read as a file named `name`, or the error.
std::string PlainText(const std::string& name, const std::string& content) {
  // No file of this name exists: the parser gets the content directly. Folding the error into the
  // returned string lets one table column hold both outcomes.
  auto parsed = ParseSubtitleContent(name, content);
  return parsed ? CollectSubtitlePlainText(*parsed) : "error: " + parsed.error().message();
}

TEST(SubtitleReaders, PlainTextTable) {
  struct Case {
    std::string name;
    std::string content;
    std::string plain;
  };
  // Inline markup splits a cue into lines: "<i>Hello</i> there" gives "Hello" and "there", with
  // outer blanks trimmed. In the ASS row \N becomes a space, which makes two with the blank after
  // it, and the comma in "Hello, world" survives although commas separate the fields.
  const Case cases[] = {
      {"a.srt",
       "\xEF\xBB\xBF"
       "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i> there\r\n  second line \r\n\r\n"
       "2\r\n00:00:03,000 --> 00:00:04,000 X1:10 X2:20\r\n{\\an8}Top\r\n\r\n",
       "Hello\nthere\nsecond line\nTop\n"},
      {"b.SRT", "1\n0:00:01.5 --> 0:00:02.000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n", "A\nB\n"},
      {"c.srt", "", ""},
      {"d.srt", "1\n00:00:01,000 --> soon\nA\n", "error: srt: line 2: invalid timing 00:00:01,000 --> soon"},
      {"e.vtt",
       "WEBVTT - title\n\nNOTE a comment\nstill the note\n\nSTYLE\n::cue { color: red }\n\n"
       "intro\n00:01.000 --> 00:02.000 align:start\n<v Roger>Hi <c.yellow>you</c>\n\n"
       "00:00:03.000 --> 00:00:04.000\nBye\n",
       "Hi\nyou\nBye\n"},
      {"f.vtt", "1\n00:01.000 --> 00:02.000\nHi\n", "error: vtt: missing WEBVTT header"},
      {"g.ass",
       "[Script Info]\nTitle: My Show\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: "
       "Default,Arial\n\n"
       "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
       "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,not shown\n"
       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}你好{\\i0}，世界\\N Hello, world\n",
       "你好\n，世界  Hello, world\n"},
      {"h.ssa", "[Events]\nDialogue: Marked=0,0:00:01.00,later,Default,,0,0,0,,x\n",
       "error: ass: line 2: invalid time later"},
      {"i.sub", "anything", "error: unsupported subtitle extension: .sub"},
      {"j.Idx", "anything", "error: unsupported subtitle extension: .Idx"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.name, c.content), c.plain) << c.name;

  // Index 6 is the g.ass row, so adding or removing a row above it means changing this number.
  auto ass = ParseSubtitleContent("g.ass", cases[6].content);
  ASSERT_TRUE(ass.has_value());
  EXPECT_EQ(ass->Title, "My Show");
}

TEST(SubtitleReaders, PlainTextStopsAfter4000Bytes) {
  std::string srt;
  // Each cue yields 30 letters and a newline, 31 bytes, so all 200 would make 6200. 129 lines give
  // 3999 bytes; a 130th would reach 4030.
  for (int i = 0; i < 200; ++i) srt += "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(30, 'a' + i % 26) + "\n\n";
  std::string plain = PlainText("long.srt", srt);
  EXPECT_EQ(plain.size(), 31u * 129);  // the line that would cross 4000 bytes has no room left
}

TEST(LoadSubtitleFile, ReaderIsChosenBeforeReading) {
  testsupport::TempDir dir;
  // The extension decides before the file is opened: a missing ".sub" fails
  // on its extension, a missing ".srt" on opening.
  EXPECT_EQ(LoadSubtitleFile(AT_FDCWD, dir.path() + "/gone.sub").error().message(),
            "unsupported subtitle extension: .sub");
  EXPECT_TRUE(LoadSubtitleFile(AT_FDCWD, dir.path() + "/gone.srt").error().message().starts_with("open "));
  auto file = LoadSubtitleFile(AT_FDCWD, dir.Write("ok.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
  ASSERT_TRUE(file.has_value());
  // Text holds the file as it was read, with cue numbers and timings, not the plain text.
  EXPECT_EQ(file->Text, "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
}

}  // namespace readers_test_cc
}  // namespace
}  // namespace mediaprobe::subtitle
