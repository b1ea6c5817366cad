/*
 * Two tables fix the rules for subtitle titles: which label a scan result earns, and when that
 * label may take the place of the title already there. An empty label means that none applies, and
 * the second function has to cope with it.
 */
#include "mediaprobe/subtitle/display_title.h"

#include <gtest/gtest.h>

namespace mediaprobe::subtitle {
namespace {
namespace display_title_test_cc {

TEST(BuildDisplayTitle, LabelTable) {
  struct Case {
    std::string language;
    bool bilingual;
    std::string second;
    std::string variant;
    std::string label;
  };
  // A label needs the exact code "zh", so "ZH" gets none. Only English as second language gives a
  // two-language label; with Japanese the variant alone decides. A second language without the
  // bilingual flag is ignored.
  const Case cases[] = {
      {"zh", true, "en", "simplified", "简英双字"},
      {"zh", true, "en", "traditional", "繁英双字"},
      {"zh", true, "en", "", "中英双字"},
      {"zh", true, "ja", "traditional", "繁中"},
      {"zh", false, "", "simplified", "简中"},
      {"zh", false, "", "traditional", "繁中"},
      {"zh", false, "", "", ""},
      {"zh", false, "en", "", ""},
      {"en", true, "zh", "simplified", ""},
      {"ja", false, "", "", ""},
      {"ZH", true, "en", "simplified", ""},
  };
  for (const auto& c : cases) {
    model::SubtitleScanResult r;
    r.Language = c.language;
    r.IsBilingual = c.bilingual;
    r.SecondaryLanguage = c.second;
    r.ChineseVariant = c.variant;
    EXPECT_EQ(BuildDisplayTitle(r), c.label) << util::DumpJson(r);
  }
}

TEST(ShouldReplaceTitle, Table) {
  struct Case {
    std::string title;
    std::string label;
    bool replace;
  };
  // A blank title or a single digit is replaced even when the label is empty, but "12" is kept. A
  // group name gives way only to a real label, and only if it doesn't already name a language, as
  // "简中" or "中英" does.
  const Case cases[] = {
      {"", "简中", true},
      {"  ", "", true},
      {"1", "简中", true},
      {" 7 ", "", true},
      {"12", "简中", false},
      {"某某字幕组", "简英双字", true},
      {"某某字幕组", "", false},
      {"某某字幕组 简中", "简英双字", false},
      {"某某字幕组中英", "中英双字", false},
      {"chs", "简中", false},
      {"eng", "简中", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldReplaceTitle(c.title, c.label), c.replace) << "'" << c.title << "' / '" << c.label << "'";
  }
}

}  // namespace display_title_test_cc
}  // namespace
}  // namespace mediaprobe::subtitle
