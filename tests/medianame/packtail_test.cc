/*
 * Runs single name tokens through the token and directory matchers and checks whether each one
 * matched, which rule it reports and what title is left in front of the matched tail. A miss must
 * leave both kind and title empty.
 */
#include "medianame/packtail/packtail.h"

#include <gtest/gtest.h>

namespace medianame {
namespace {
namespace packtail_test_cc {

struct PackCase {
  std::string token;
  bool directory;
  std::string kind;  // empty: no match
  // Empty for a miss, and also when pack words fill the whole token, as in 1080p高清.
  std::string title;
};

TEST(PackTailTest, WholeTokensAndTails) {
  const std::vector<PackCase> cases = {
      {"中英字幕", false, "pack_tail.cn_subtitle_pack", ""},
      {"某剧1080p高清", false, "pack_tail.cn_quality_resolution", "某剧"},
      {"1080p高清", false, "pack_tail.cn_quality_resolution", ""},
      {"remux原盘国英双音轨", false, "pack_tail.cn_source_pack", ""},
      {"杜比视界", false, "pack_tail.cn_video_pack", ""},
      {"国粤音轨", false, "pack_tail.cn_audio_pack", ""},
      {"中英字幕1080p", false, "pack_tail.cn_mixed_pack", ""},
      {"★某剧★中英字幕", false, "pack_tail.cn_subtitle_pack", "某剧★"},
      {"某剧·BD中字", false, "pack_tail.cn_subtitle_pack", "某剧"},
      {"某剧·BD1080p中字", false, "pack_tail.cn_subtitle_pack", "某剧·BD1080p"},
      {"某剧4k", false, "", ""},
      {"某剧4k", true, "pack_tail.cn_quality_resolution", "某剧"},
      {"某剧-蓝光remux原盘", true, "pack_tail.cn_source_pack", "某剧"},
      {"x1080p高清", false, "", ""},
      {"★☆★", false, "", ""},
      {"Movie", false, "", ""},
  };
  for (const auto& c : cases) {
    // The flag decides 某剧4k: no match as a plain token, but as a directory it gives the title 某剧.
    packtail::Match m = c.directory ? packtail::MatchDirectoryToken(c.token) : packtail::MatchToken(c.token);
    EXPECT_EQ(m.Found, !c.kind.empty()) << c.token;
    EXPECT_EQ(m.Kind, c.kind) << c.token;
    EXPECT_EQ(m.Title, c.title) << c.token;
  }
}

}  // namespace packtail_test_cc
}  // namespace
}  // namespace medianame
