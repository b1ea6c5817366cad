#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "parse_fixture.h"
#include "util/utf8.h"

namespace medianame {
namespace {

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

}  // namespace
}  // namespace medianame
