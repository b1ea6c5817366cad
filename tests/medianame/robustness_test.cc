#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "medianame/parser.h"
#include "parse_fixture.h"
#include "util/utf8.h"

namespace medianame {
namespace {
namespace robustness_test_cc {

// Hostile names run through every rule without a crash; the rules keep the
// input as given and work on the sanitised text.
TEST(RobustnessTest, HostileNamesParse) {
  std::string long_name;
  while (long_name.size() < 10000) long_name += "某剧.S01E01.1080p.[Grp]-";
  long_name += ".mkv";
  const std::vector<std::string> names = {
      long_name,
      std::string("Show.\xff\xfe.S01E02.\xc3.mkv"),
      "._-[](){}|/\\ ._-",
      std::string(10000, '['),
      std::string(10000, '9') + ".mkv",
      "第999999999999集.mkv",
      "Show." + std::string(30, '7') + ".mkv",
  };
  for (const std::string& name : names) {
    model::ParseContext ctx = testing::RunRules(name);
    EXPECT_EQ(ctx.Input, name);
    for (const model::Segment& seg : ctx.Segments) EXPECT_TRUE(util::IsValidUtf8(seg.Stem));
  }
}

// An episode number read after a range replaces the range's episode; the
// range then no longer belongs to it.
TEST(RobustnessTest, EpisodeRangeEndsAboveItsEpisode) {
  const std::string names[] = {
      "/v/Series Name (2019)/Season 02/剧名.8020.05-06.mkv",
      std::string("/v/Series Name (2019)/Season 02/剧名.8020.05\x01\0\0\0 \0\x1e-06.mkv", 60),
  };
  for (const std::string& name : names) {
    auto r = Parse(name);
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_TRUE(r->EpisodeEnd == 0 || r->EpisodeEnd > r->Episode) << name << " " << r->Episode << "-" << r->EpisodeEnd;
  }
}

std::string Repeat(std::string_view unit, size_t size) {
  std::string out;
  while (out.size() < size) out += unit;
  return out;
}

// Whole parses of hostile names end with a sound result: valid UTF-8 titles,
// numbers in range, no title longer than a file name can be.
TEST(RobustnessTest, HostileNamesParseEndToEnd) {
  std::vector<std::string> names;
  for (std::string_view unit : {"05 ", "[", "]", ".", "[05]", "1.", "12.25.", "a/", "(1080p)", "H.264."}) {
    names.push_back(Repeat(unit, 10000) + ".mkv");
  }
  names.push_back(std::string("Show.\xff\xfe.S01E02.\xc3.mkv"));
  constexpr char kWithNul[] = "Sh\0ow.S01E03\0.mkv";
  const std::string with_nul(kWithNul, sizeof(kWithNul) - 1);
  names.push_back(with_nul);
  names.push_back(Repeat("\xff", 10000));
  const Parser parser = NewParser();
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 24));
    util::Result<Result> r = parser.Parse(name);
    ASSERT_TRUE(r.has_value());
    for (const std::string& t : r->SearchTitles) {
      EXPECT_TRUE(util::IsValidUtf8(t));
      EXPECT_LE(t.size(), 255u);
    }
    EXPECT_GE(r->Episode, 0);
    EXPECT_LE(r->Episode, 9999);
    EXPECT_GE(r->Confidence, 0.0);
    EXPECT_LE(r->Confidence, 1.0);
  }
  EXPECT_EQ(parser.Parse(with_nul)->Episode, 3);
  EXPECT_EQ(parser.Parse("Show.\xff\xfe.S01E02.\xc3.mkv")->Episode, 2);
}

}  // namespace robustness_test_cc
}  // namespace
}  // namespace medianame
