/*
 * Pins how a file name becomes a MIME type and a yes or no for video. Text of the host's databases
 * is parsed into entries, entries build a table with one type per extension, and the free
 * functions answer from a table shared by the whole process. That table can grow: an extension
 * added through PlatformMimeTable is seen by IsVideoFileName at once and stays for the tests that
 * run after it. The last test ties these answers to the name parser, which has to know the same
 * extensions.
 */
#include "medialib/scan/mime_table.h"

#include <gtest/gtest.h>

#include "medialib/scan/file_walker.h"
#include "medianame/pathsplit/split.h"

namespace medialib::scan {
namespace {
namespace mime_table_test_cc {

TEST(MimeTable, VideoTypesOfTheService) {
  struct Case {
    const char* name;
    const char* type;
    bool video;
  };
  // Case does not matter, the dot needs something after it, and it has to stand in the last path
  // component, so "a.mkv/file" has no type. The .webm row gives video/webm although the builtin
  // table alone says audio/webm, so the service's own types go before the builtin ones.
  const Case cases[] = {
      {"x.ts", "video/mpeg", true},
      {"x.m2ts", "video/mp2t", true},
      {"x.avi", "video/x-msvideo", true},
      {"x.mkv", "video/mkv", true},
      {"X.MKV", "video/mkv", true},
      {"x.webm", "video/webm", true},
      {"x.mov", "video/quicktime", true},
      {"x.rmvb", "video/vnd.rn-realvideo", true},
      {"x.mp4", "video/mp4", true},
      {"mkv", "", false},
      {"x.", "", false},
      {"a.mkv/file", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    MimeLookup lookup = GetMimeTypeFromFilename(c.name);
    EXPECT_EQ(lookup.Type, c.type) << c.name;
    EXPECT_EQ(lookup.IsVideo, c.video) << c.name;
    EXPECT_EQ(IsVideoFileName(c.name), c.video) << c.name;
  }
  MimeLookup mp3 = GetMimeTypeFromFilename("x.mp3");
  EXPECT_TRUE(mp3.Type.starts_with("audio/")) << mp3.Type;
  EXPECT_FALSE(mp3.IsVideo);
  EXPECT_FALSE(IsVideoFileName("x.mp3"));
  // Type strings are compared with case, unlike extensions.
  EXPECT_FALSE(IsSupportedMimeType("Video/mp4"));
}

TEST(MimeTable, BuiltinTableAloneKnowsOnlyMp4AndOgvAsVideo) {
  MimeTable table(BuiltinMimeTypes());
  EXPECT_EQ(table.TypeByExtension(".mp4"), "video/mp4");
  EXPECT_EQ(table.TypeByExtension(".OGV"), "video/ogg");
  EXPECT_EQ(table.TypeByExtension(".webm"), "audio/webm");
  EXPECT_EQ(table.TypeByExtension(".mkv"), "");
  int videos = 0;
  // Each bool adds 0 or 1, so the sum counts the entries with a supported type.
  for (const auto& [ext, type] : BuiltinMimeTypes()) videos += IsSupportedMimeType(type);
  EXPECT_EQ(videos, 2);
}

TEST(MimeTable, HostDatabaseParsers) {
  // Only patterns of the form *.ext become entries. README* and *.[ab] are dropped, as is a line
  // without the fields. A low weight or a trailing :cs flag drops nothing, and the order of the
  // lines is kept.
  std::vector<MimeEntry> globs = ParseGlobs2(
      "# comment\n50:video/mp4:*.mp4\n50:text/x-readme:README*\n40:video/x-matroska:*.mkv:cs\n"
      "50:image/x-star:*.[ab]\nbroken line\n10:video/mp2t:*.ts\n");
  EXPECT_EQ(globs,
            (std::vector<MimeEntry>{{".mp4", "video/mp4"}, {".mkv", "video/x-matroska"}, {".ts", "video/mp2t"}}));

  // A # ends the line wherever it stands, so m4v is no extension here. One type gives an entry per
  // extension, and a type without extensions gives none.
  std::vector<MimeEntry> types =
      ParseMimeTypes("# video/fake fake\nvideo/mp4\t\tmp4 mpg4  # m4v\naudio/ogg oga ogg\napplication/x-empty\n");
  EXPECT_EQ(types, (std::vector<MimeEntry>{
                       {".mp4", "video/mp4"}, {".mpg4", "video/mp4"}, {".oga", "audio/ogg"}, {".ogg", "audio/ogg"}}));

  MimeTable first_wins({{".ts", "text/vnd.trolltech.linguist"}, {".ts", "video/mp2t"}});
  EXPECT_EQ(first_wins.TypeByExtension(".ts"), "text/vnd.trolltech.linguist");
}

TEST(MimeTable, ExtendableAtRunTime) {
  MimeTable table({});
  // An extension without its leading dot and an empty type are both refused.
  EXPECT_FALSE(table.AddExtensionType("mkv", "video/mkv"));
  EXPECT_FALSE(table.AddExtensionType(".mkv", ""));
  ASSERT_TRUE(table.AddExtensionType(".MkV", "video/x-matroska"));
  EXPECT_EQ(table.TypeByExtension(".MkV"), "video/x-matroska");
  EXPECT_EQ(table.TypeByExtension(".mkv"), "video/x-matroska");
  EXPECT_EQ(table.TypeByExtension(".MKV"), "video/x-matroska");

  ASSERT_TRUE(PlatformMimeTable().AddExtensionType(".zeqvid", "video/x-zeq"));
  EXPECT_TRUE(IsVideoFileName("clip.ZEQVID"));
}

// A file the scanner keeps is parsed with its extension cut off, or the
// extension ends up in the title and hides the episode number before it.
TEST(MimeTable, NameParserStripsEveryVideoExtensionTheScannerKeeps) {
  std::vector<MimeEntry> entries = LoadHostMimeTypes();
  const std::vector<MimeEntry>& builtin = BuiltinMimeTypes();
  entries.insert(entries.end(), builtin.begin(), builtin.end());
  // The type stays empty because the loop below reads only the extension.
  for (const char* ext : {".ts", ".m2ts", ".avi", ".mkv", ".webm", ".mov", ".rmvb"}) entries.emplace_back(ext, "");
  int videos = 0;
  for (const auto& [ext, type] : entries) {
    if (!IsVideoFileName("x" + ext)) continue;
    ++videos;
    EXPECT_TRUE(medianame::pathsplit::IsMediaExtension(ext)) << ext;
  }
  // The seven extensions listed above plus .mp4 and .ogv of the builtin table make 9. Without this
  // floor the test would pass when no entry counted as video.
  EXPECT_GE(videos, 9);
}

}  // namespace mime_table_test_cc
}  // namespace
}  // namespace medialib::scan
