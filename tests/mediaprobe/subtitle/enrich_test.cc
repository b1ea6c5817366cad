/*
 * Writes real subtitle files into temporary folders and runs them through the whole chain: finding
 * the files beside a video, decoding their character set, parsing, language analysis and
 * labelling. Some tests go in through ScanExternalSubtitles, which takes language and title from
 * the file name; others call EnrichExternalSubtitle directly and supply both themselves. Folders
 * are handed over as descriptors and files by their name within them.
 */
#include "mediaprobe/subtitle/enrich.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "mediaprobe/external_subtitles.h"
#include "mediaprobe/subtitle/detection_text.h"
#include "mediaprobe/subtitle/display_title.h"
#include "mediaprobe/subtitle/subtitle_file.h"
#include "support/temp_dir.h"
#include "support/tool.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace mediaprobe::subtitle {
namespace {
namespace enrich_test_cc {

// Each cue holds a Chinese line and then an English one, so both languages have equal line counts;
// the Chinese uses simplified-only characters such as 这, which settle the variant.
const char* kBilingualSrt =
    "1\n00:00:01,000 --> 00:00:03,000\n这是我们一起生活的城市\nThis is the city where we live\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\n我们每天都在这里说话\nWe talk here every day\n\n"
    "3\n00:00:07,000 --> 00:00:09,000\n这里的朋友们都很好\nThe friends here are all good\n\n";

const char* kTraditionalSrt =
    "1\n00:00:01,000 --> 00:00:03,000\n這是我們一起生活的城市\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\n我們每天都在這裡說話\n\n"
    "3\n00:00:07,000 --> 00:00:09,000\n這裡的朋友們都很好，謝謝你們的幫忙\n\n";

// `utf8` in another character set, made with the iconv command line.
std::string Encode(const testsupport::TempDir& dir, const std::string& utf8, const std::string& charset) {
  // This helper file lands in the folder that is scanned later. Its name doesn't belong to the
  // video, so the scan must leave it out; the callers' checks for a single result rely on that.
  std::string source = dir.Write("source.txt", utf8);
  auto run = testsupport::RunTool("iconv", {"-f", "UTF-8", "-t", charset, source});
  EXPECT_TRUE(run.ok()) << run.Summary() << "\n" << run.err;
  // Guards the tests themselves: if the bytes came back unchanged, the caller would be testing
  // UTF-8 once more.
  EXPECT_NE(run.out, utf8);
  return run.out;
}

// O_PATH gives a descriptor that only locates the folder and can't be read itself, so the code
// under test must open what it needs relative to it. In calls such as Folder(dir).get() the
// temporary owner closes it at the end of the full expression; the results must not depend on it
// afterwards.
util::UniqueFd Folder(const testsupport::TempDir& dir) {
  return util::UniqueFd(open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::vector<std::string> ScanJson(const testsupport::TempDir& dir, const std::string& video) {
  auto results = ScanExternalSubtitles(Folder(dir).get(), video);
  EXPECT_TRUE(results.has_value());
  std::vector<std::string> out;
  // The check above doesn't stop the test, so a failed scan falls back to an empty list here
  // instead of reading a value that isn't there.
  for (const auto& r : results.value_or(std::vector<model::SubtitleScanResult>{})) out.push_back(util::DumpJson(r));
  return out;
}

TEST(EnrichExternalSubtitle, BilingualSimplifiedInAnyCharset) {
  // One expected text serves all charsets, since the encoding must leave no trace in the result.
  // The title "chs" is the part of the file name between the video's name and the extension.
  const std::string want =
      R"({"format":"srt","language":"zh","secondaryLanguage":"en","chineseVariant":"simplified","title":"chs",)"
      R"("fileName":"Movie.chs.srt","isBilingual":true})";
  for (std::string charset : {"UTF-8", "UTF-8-BOM", "GB18030"}) {
    SCOPED_TRACE(charset);
    testsupport::TempDir dir;
    std::string content = kBilingualSrt;
    if (charset == "UTF-8-BOM") content = "\xEF\xBB\xBF" + content;
    if (charset == "GB18030") content = Encode(dir, content, charset);
    dir.Write("Movie.chs.srt", content);
    // Comparing with a one-element list also proves that nothing else in the folder was reported.
    EXPECT_EQ(ScanJson(dir, "Movie.mkv"), std::vector<std::string>{want});
  }
}

TEST(EnrichExternalSubtitle, BilingualFileWhateverItsNameSays) {
  // Fansub files often name no language, or only one of their two.
  for (std::string name : {"Movie.srt", "Movie.eng.srt", "Movie.chs.srt", "Movie.en.srt"}) {
    SCOPED_TRACE(name);
    // A new folder for each name, so files of earlier rounds don't add to the result count.
    testsupport::TempDir dir;
    dir.Write(name, kBilingualSrt);
    auto results = ScanExternalSubtitles(Folder(dir).get(), "Movie.mkv");
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 1u);
    const model::SubtitleScanResult& r = results->front();
    EXPECT_EQ(r.Language, "zh");
    EXPECT_EQ(r.SecondaryLanguage, "en");
    EXPECT_TRUE(r.IsBilingual);
    EXPECT_EQ(BuildDisplayTitle(r), "简英双字");
  }
}

TEST(EnrichExternalSubtitle, SecondLanguageNeverRepeatsTheMainOne) {
  testsupport::TempDir dir;
  // Japanese lines and a few English ones: the name says English, which the
  // text holds as its second language.
  const std::string japanese_english =
      "1\n00:00:01,000 --> 00:00:03,000\nこれは私たちの町です\nThis is our town\n\n"
      "2\n00:00:04,000 --> 00:00:06,000\nここで毎日話します\nWe talk here every day\n\n"
      "3\n00:00:07,000 --> 00:00:09,000\n友達はみんな元気です\nOur friends are all well\n\n";
  dir.Write("Movie.eng.srt", japanese_english);
  // The name's language is passed as "en", the same language the analysis can find as the second
  // one; without a check both fields could end up as "en".
  auto r = EnrichExternalSubtitle(Folder(dir).get(), "Movie.eng.srt", "en", "eng");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->IsBilingual);
  EXPECT_FALSE(r->Language.empty());
  // The test asks only that the two differ and neither is empty, and leaves open which language
  // becomes the main one.
  EXPECT_NE(r->SecondaryLanguage, r->Language);
  EXPECT_FALSE(r->SecondaryLanguage.empty());
}

TEST(EnrichExternalSubtitle, OneHugeLineIsAnalysedWithinTheBound) {
  testsupport::TempDir dir;
  // Grows past 1 MiB without a line break, so a bound applied only between lines would let all of
  // it through.
  std::string line;
  while (line.size() < (1 << 20)) line += "这是我们一起生活的城市 This is the city ";
  dir.Write("Huge.srt", "1\n00:00:01,000 --> 00:00:03,000\n" + line + "\n\n");
  // The path is absolute, so the directory argument has no effect on the lookup.
  auto file = LoadSubtitleFile(AT_FDCWD, dir.path() + "/Huge.srt");
  ASSERT_TRUE(file.has_value());
  std::string plain = CollectSubtitlePlainText(file->Parsed);
  EXPECT_LE(plain.size(), kDetectionTextBytes);
  // A UTF-8 character has at most 4 bytes, so stepping back to a boundary drops at most 3. More
  // than that would mean text was lost for another reason, such as dropping the whole line.
  EXPECT_GT(plain.size(), kDetectionTextBytes - 4);  // cut inside the line, on a character boundary
  EXPECT_TRUE(util::IsValidUtf8(plain));
  std::string normalized = NormalizeDetectionText(file->Text);
  EXPECT_LE(normalized.size(), kDetectionTextBytes);
  // A cut inside a three-byte Chinese character would leave a broken sequence and fail here.
  EXPECT_TRUE(util::IsValidUtf8(normalized));
  auto r = EnrichExternalSubtitle(Folder(dir).get(), "Huge.srt", "", "");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Language, "zh");
}

TEST(EnrichExternalSubtitle, TraditionalBig5GetsItsLabel) {
  testsupport::TempDir dir;
  dir.Write("Movie.srt", Encode(dir, kTraditionalSrt, "BIG5"));
  auto results = ScanExternalSubtitles(Folder(dir).get(), "Movie.mkv");
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), 1u);
  const auto& r = results->front();
  // The name holds nothing between "Movie" and ".srt", so there is no title key, and the language
  // comes from the decoded text alone.
  EXPECT_EQ(
      util::DumpJson(r),
      R"({"format":"srt","language":"zh","chineseVariant":"traditional","fileName":"Movie.srt","isBilingual":false})");
  EXPECT_EQ(BuildDisplayTitle(r), "繁中");
  // The empty title makes way for the label.
  EXPECT_TRUE(ShouldReplaceTitle(r.Title, BuildDisplayTitle(r)));
}

TEST(EnrichExternalSubtitle, LanguageChain) {
  testsupport::TempDir dir;
  const std::string english =
      "1\n00:00:01,000 --> 00:00:03,000\nThis is the city where we live together\n\n"
      "2\n00:00:04,000 --> 00:00:06,000\nWe talk to our friends here every single day\n\n";
  struct Case {
    std::string name;
    std::string content;
    std::string name_language;
    std::string title;
    std::string language;
  };
  // The rows follow the order of precedence: a keyword in the title, then the language from the
  // name, then the content. In the third row English text stays "ja" because the name said so.
  const Case cases[] = {
      // The title's keyword overrules the name's language.
      {"Movie.eng.中英.srt", kBilingualSrt, "en", "eng 中英", "zh"},
      // Nothing in the name: the content decides.
      {"Movie.srt", english, "", "", "en"},
      // A name language stands against the content.
      {"Movie.jpn.srt", english, "ja", "jpn", "ja"},
      // No cue text at all: the whole file is read for its language.
      {"Movie.x.srt", "Just a plain English sentence about the friends we made, without any cue timing\n", "", "x",
       "en"},
  };
  for (const auto& c : cases) {
    // The cases can share one folder, since each call names its file and doesn't scan for others.
    dir.Write(c.name, c.content);
    auto r = EnrichExternalSubtitle(Folder(dir).get(), c.name, c.name_language, c.title);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->Language, c.language) << c.name;
    EXPECT_EQ(r->Title, c.title) << c.name;
  }
}

TEST(EnrichExternalSubtitle, AssHeaderTitleAndDialogueOnly) {
  testsupport::TempDir dir;
  // The header title has blanks around it, which must be gone from the result, and the style and
  // format lines must not count as text.
  dir.Write("Show.ass",
            "[Script Info]\nTitle:  某某字幕组 \nScriptType: v4.00+\n\n[V4+ Styles]\n"
            "Format: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,これは私たちの町です\\Nここで毎日話します\n"
            "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,友達はみんな元気です\n");
  // Language and title are passed empty, which leaves room for the title in the file's header.
  auto r = EnrichExternalSubtitle(Folder(dir).get(), "Show.ass", "", "");
  ASSERT_TRUE(r.has_value());
  // The group's title counts as Chinese; the Japanese text cannot change a
  // language that the title gave, and a non-Chinese text gets no variant.
  EXPECT_EQ(util::DumpJson(*r),
            R"({"format":"ass","language":"zh","title":"某某字幕组","fileName":"Show.ass","isBilingual":false})");

  // No file of this name was written, so the call has to report failure and not return an empty
  // result.
  EXPECT_FALSE(EnrichExternalSubtitle(Folder(dir).get(), "Show.sub", "", "").has_value());
}

}  // namespace enrich_test_cc
}  // namespace
}  // namespace mediaprobe::subtitle
