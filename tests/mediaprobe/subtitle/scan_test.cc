/*
 * Checks which files in a video's folder are taken as its external subtitles, and what their names
 * tell about language and title. The scan tests fill a temporary folder, pass a descriptor of it
 * with the video's file name, and compare the results as JSON strings, so order and omitted fields
 * count too. The token test calls the name functions directly: MatchSubtitleName compares a
 * subtitle name with the video's stem and returns the tokens left over, and ParseSubtitleLanguage
 * looks for a language in such tokens.
 */
#include "mediaprobe/subtitle/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mediaprobe/external_subtitles.h"
#include "mediaprobe/subtitle/name_match.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace mediaprobe::subtitle {
namespace {
namespace scan_test_cc {

std::string Describe(const model::SubtitleScanResult& r) { return util::DumpJson(r); }

// An O_PATH descriptor identifies a file or folder but cannot be read itself, so the scan has to
// open what it lists through it. In calls such as Open(...).get() the temporary owner lives until
// the end of the full expression, which keeps the descriptor open during the scan.
util::UniqueFd Open(const std::string& path) { return util::UniqueFd(open(path.c_str(), O_PATH | O_CLOEXEC)); }

TEST(ScanExternal, NamesBesideAMovie) {
  testsupport::TempDir dir;
  // Created out of order: results come in byte order of the names. The files
  // are empty, so every result is what the name tells.
  for (std::string name :
       {"Movie.2020.1080p.srt", "movie.2020.1080P.ENG.SRT", "Movie.2020.1080p.chs.srt", "Movie 2020-1080p_zh-CN.ass",
        "Movie.2020.1080pCHS.srt", "Movie.2020.srt", "Movie.2021.1080p.srt", "Other.Movie.2020.1080p.srt",
        "Movie.2020.1080p.fr.srt", "Movie.2020.1080p.txt", "Movie.2020.1080p.nfo", "Movie.2020.1080p.idx",
        "Movie.2020.1080p.SUB", "Movie.2020.1080p.extra.sub", "Movie.2020.1080p.mkv",
        // GBK bytes, as archives made on Windows leave them: no text names this file.
        "Movie.2020.1080p.\xD6\xD0\xCE\xC4.srt"}) {
    dir.Write(name, "");
  }
  // A folder is left out even when its name matches and ends in a subtitle extension.
  std::filesystem::create_directory(dir.path() + "/Movie.2020.1080p.vtt");

  auto results = ScanExternalSubtitles(Open(dir.path()).get(), "Movie.2020.1080p.mkv");
  ASSERT_TRUE(results.has_value()) << results.error().message();
  std::vector<std::string> got;
  for (const auto& r : *results) got.push_back(Describe(r));
  // Eight of the names remain. A space sorts before a dot and capitals before small letters, which
  // puts "Movie 2020-1080p_zh-CN.ass" first and "movie.2020.1080P.ENG.SRT" last.
  // Movie.2020.1080p.SUB has the same stem as the .idx file and gets no entry, while the .sub with
  // the extra token does. An unrecognised token such as "fr" still becomes the title, but the
  // language field is then missing.
  EXPECT_EQ(
      got,
      (std::vector<std::string>{
          R"({"format":"ass","language":"zh","title":"zh CN","fileName":"Movie 2020-1080p_zh-CN.ass","isBilingual":false})",
          R"({"format":"srt","language":"zh","title":"chs","fileName":"Movie.2020.1080p.chs.srt","isBilingual":false})",
          R"({"format":"sub","title":"extra","fileName":"Movie.2020.1080p.extra.sub","isBilingual":false})",
          R"({"format":"srt","title":"fr","fileName":"Movie.2020.1080p.fr.srt","isBilingual":false})",
          R"({"format":"idx","fileName":"Movie.2020.1080p.idx","isBilingual":false})",
          R"({"format":"srt","fileName":"Movie.2020.1080p.srt","isBilingual":false})",
          R"({"format":"srt","language":"zh","title":"CHS","fileName":"Movie.2020.1080pCHS.srt","isBilingual":false})",
          R"({"format":"srt","language":"en","title":"ENG","fileName":"movie.2020.1080P.ENG.SRT","isBilingual":false})",
      }));
}

TEST(ScanExternal, ListingFailureIsTheOnlyError) {
  testsupport::TempDir dir;
  // The descriptor refers to a regular file, so listing fails with ENOTDIR, whose system text ends
  // the message.
  auto not_folder = ScanExternal(Open(dir.Write("Movie.mkv", "")).get(), "Movie.mkv");
  ASSERT_FALSE(not_folder.has_value());
  EXPECT_EQ(not_folder.error().message(), "list video folder: Not a directory");

  auto empty = ScanExternal(Open(dir.path()).get(), "Movie.mkv");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(MatchSubtitleName, TokenRules) {
  struct Case {
    std::string video_stem;
    std::string subtitle;
    std::optional<std::vector<std::string>> extras;
  };
  using V = std::vector<std::string>;
  // An empty list means the names match with nothing left over; nullopt means no match. Case and
  // the kind or number of separators do not matter. Leftover text may follow the stem without a
  // separator, as in "1080pCHS", unless a digit would follow a digit.
  const Case cases[] = {
      {"Movie.2020.1080p", "Movie.2020.1080p.chs.srt", V{"chs"}},
      {"Movie.2020.1080p", "Movie__2020 .. 1080p.srt", V{}},
      {"Movie.2020.1080p", "Movie.2020.1080pCHS.eng.srt", V{"CHS", "eng"}},
      {"Movie.2020.1080p", "Movie.2020.srt", std::nullopt},
      {"Movie.2020.1080p", "Other.Movie.2020.1080p.srt", std::nullopt},
      {"Movie", "Movies.srt", V{"s"}},
      {"", "Movie.srt", std::nullopt},
      // A number never runs on into a number: E1 is not E11, 2020 is not 20201.
      {"Show.S01E1", "Show.S01E11.srt", std::nullopt},
      {"Show.S01E1", "Show.S01E1.chs.srt", V{"chs"}},
      {"Show.S01E1", "Show.S01E1x.srt", V{"x"}},
      {"Movie.2020", "Movie.20201.srt", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchSubtitleName(c.video_stem, c.subtitle), c.extras) << c.video_stem << " / " << c.subtitle;
  }
  EXPECT_EQ(TokenizeSubtitleName(" a- b__c.d "), (std::vector<std::string>{"a", "b", "c", "d"}));
  // "chs" gives zh when it stands alone, as the scan above shows, but not behind the unknown "fr".
  EXPECT_EQ(ParseSubtitleLanguage({"fr", "chs"}), std::nullopt);
  EXPECT_EQ(ParseSubtitleLanguage({"Big5"}), "zh");
}

TEST(ScanExternal, LinksAndHugeFilesKeepTheirNames) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  // The cue is Chinese, so a language in the expected result would mean that the text behind the
  // link had been used.
  std::string secret = outside.Write("secret.srt", "1\n00:00:01,000 --> 00:00:02,000\n这是一段简体中文的对话内容\n");
  ASSERT_EQ(symlink(secret.c_str(), (dir.path() + "/Movie.link.srt").c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and here none does; a scan
  // that opened it that way would hang.
  std::string fifo = dir.path() + "/Movie.fifo.srt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string huge = "1\n00:00:01,000 --> 00:00:02,000\n这是一段简体中文的对话内容\n\n";
  // One byte more than 16 MiB. The Chinese cue stays at the start and the rest is padding, yet the
  // result carries no language.
  huge.resize((16 << 20) + 1, 'x');
  dir.Write("Movie.huge.srt", huge);

  auto results = ScanExternal(Open(dir.path()).get(), "Movie.mkv");
  ASSERT_TRUE(results.has_value());
  std::vector<std::string> got;
  for (const auto& r : *results) got.push_back(Describe(r));
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"({"format":"srt","title":"fifo","fileName":"Movie.fifo.srt","isBilingual":false})",
                     R"({"format":"srt","title":"huge","fileName":"Movie.huge.srt","isBilingual":false})",
                     R"({"format":"srt","title":"link","fileName":"Movie.link.srt","isBilingual":false})",
                 }));
}

}  // namespace scan_test_cc
}  // namespace
}  // namespace mediaprobe::subtitle
