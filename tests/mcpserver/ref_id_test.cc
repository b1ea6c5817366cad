/*
 * Checks fresh ref ids by their shape and by a hundred differing results, and the clock-based form
 * by exact ids for fixed times.
 */
#include "mcpserver/ref_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace mcpserver {
namespace {
namespace ref_id_test_cc {

TEST(RefIDTest, FreshIdsAreEightCharactersOfTheAlphabet) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = NewToolRefID();
    EXPECT_THAT(id, ::testing::MatchesRegex("ref_[a-z0-9]{8}"));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RefIDTest, ClockFormTakesTheLastEightBase36DigitsPaddedWithZeros) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  struct Case {
    int64_t nanos;
    std::string id;
  };
  // 36 * 36 + 1 has the base-36 digits 101, padded to 00000101. The last time needs twelve digits,
  // so its upper four are dropped.
  for (const Case& c : std::vector<Case>{{0, "ref_00000000"},
                                         {35, "ref_0000000z"},
                                         {36 * 36 + 1, "ref_00000101"},
                                         {1700000000123456789, "ref_peni7w9h"}}) {
    EXPECT_EQ(ClockRefID(system_clock::time_point(nanoseconds(c.nanos))), c.id) << c.nanos;
  }
}

}  // namespace ref_id_test_cc
}  // namespace
}  // namespace mcpserver
