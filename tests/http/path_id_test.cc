/*
 * Checks how ParsePathID sorts the text of a path segment into an id, a not-found error or an
 * invalid-request error, one table row at a time.
 */
#include "http/path_id.h"

#include <gtest/gtest.h>

namespace http {
namespace {
namespace path_id_test_cc {

// The largest id is 9223372036854775807, the top of a signed 64-bit integer. Digits beyond it,
// even beyond 64 bits, are well formed but can name nothing, so they are not found rather than
// invalid.
TEST(ParsePathID, Table) {
  enum Want { kID, kNotFound, kInvalid };
  struct Case {
    const char* text;
    Want want;
    uint64_t id;
  } cases[] = {
      {"0", kID, 0},
      {"42", kID, 42},
      {"9223372036854775807", kID, 9223372036854775807u},
      {"9223372036854775808", kNotFound, 0},
      {"18446744073709551615", kNotFound, 0},
      {"99999999999999999999999", kNotFound, 0},
      {"", kInvalid, 0},
      {"-1", kInvalid, 0},
      {"+1", kInvalid, 0},
      {"1.0", kInvalid, 0},
      {" 1", kInvalid, 0},
      {"0x10", kInvalid, 0},
      {"1\n", kInvalid, 0},
  };
  for (const Case& c : cases) {
    auto id = ParsePathID(c.text, "mediaId");
    switch (c.want) {
      case kID:
        // ASSERT stops the test here, because reading the value of a failed result would not be
        // valid.
        ASSERT_TRUE(id) << c.text;
        EXPECT_EQ(*id, c.id) << c.text;
        break;
      case kNotFound:
        ASSERT_FALSE(id) << c.text;
        EXPECT_TRUE(id.error().Is(util::kErrNotFound)) << c.text;
        break;
      case kInvalid:
        ASSERT_FALSE(id) << c.text;
        EXPECT_TRUE(id.error().Is(util::kErrInvalidRequest)) << c.text;
        // The message begins with the name passed to ParsePathID.
        EXPECT_EQ(id.error().message(), "mediaId must be a non-negative integer") << c.text;
        break;
    }
  }
}

}  // namespace path_id_test_cc
}  // namespace
}  // namespace http
