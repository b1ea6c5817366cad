/*
 * Checks the default configuration and the helpers that read settings from the environment. The
 * tests change variables of the whole process, so each one that sets a variable unsets it at the
 * end, and the table tests set or unset theirs before each case. The number cases cover both
 * bounds, surrounding blanks, signs, trailing text and the limits of int64_t.
 */
#include "util/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <limits>
#include <optional>

namespace util {
namespace {
namespace config_test_cc {

TEST(Config, Defaults) {
  // A value from the machine's own environment would otherwise replace the built-in DSN expected
  // below.
  unsetenv("POSTGRES_DSN");
  Config c = GetDefaultConfig();
  EXPECT_EQ(c.AppName, "zeq-movie");
  EXPECT_EQ(c.Port, 6678);
  EXPECT_EQ(c.Host, "127.0.0.1");
  EXPECT_FALSE(c.Debug);
  EXPECT_EQ(c.Version, "dev");
  EXPECT_EQ(c.Database.DSN, kBuiltinDSN);
  EXPECT_EQ(c.TMDB.APIKey, "");
  EXPECT_EQ(c.TMDB.Language, "zh-CN");
  EXPECT_EQ(c.TMDB.BaseURL, "https://api.themoviedb.org/3");
  EXPECT_EQ(c.TMDB.TimeoutMS, 120000);
  EXPECT_EQ(c.ListenAddr(), "127.0.0.1:6678");

  setenv("POSTGRES_DSN", "host=elsewhere", 1);
  EXPECT_EQ(GetDefaultConfig().Database.DSN, "host=elsewhere");
  unsetenv("POSTGRES_DSN");
}

TEST(Config, EnvTakesTheTextAsItIsSet) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string want;
  };
  // Unset and empty both read as an empty text, and blanks at the ends are kept.
  const Case cases[] = {{nullptr, ""}, {"", ""}, {" a b\t", " a b\t"}, {"/srv/cache", "/srv/cache"}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("ZEQ_TEST_TEXT");
    } else {
      setenv("ZEQ_TEST_TEXT", c.value, 1);
    }
    EXPECT_EQ(Env("ZEQ_TEST_TEXT"), c.want) << (c.value ? c.value : "<unset>");
  }
  unsetenv("ZEQ_TEST_TEXT");
}

TEST(Config, WholeNumberFromEnv) {
  struct Case {
    const char* value;  // nullptr: unset
    int64_t low, high;
    std::optional<int64_t> want;
  };
  // Both bounds belong to the range: 1 and 10 are accepted for 1 to 10, while 0 and 11 give no
  // value rather than the nearest bound. 9223372036854775808 is one more than int64_t holds and
  // gives no value either, instead of wrapping round.
  const Case cases[] = {
      {nullptr, 1, 10, std::nullopt},
      {"", 1, 10, std::nullopt},
      {"7", 1, 10, 7},
      {" 7\t", 1, 10, 7},
      {"1", 1, 10, 1},
      {"10", 1, 10, 10},
      {"0", 1, 10, std::nullopt},
      {"11", 1, 10, std::nullopt},
      {"-3", -5, 10, -3},
      {"+7", 1, 10, 7},
      {"0", -10, 10, 0},
      {"2.5", 1, 10, std::nullopt},
      {"7 s", 1, 10, std::nullopt},
      {"2.5s", 1, 10, std::nullopt},
      {"ten", 1, 10, std::nullopt},
      {"9223372036854775807", 1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", 1, std::numeric_limits<int64_t>::max(), std::nullopt},
      {"99999999999999999999", 1, std::numeric_limits<int64_t>::max(), std::nullopt},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), 0, std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("ZEQ_TEST_NUMBER");
    } else {
      setenv("ZEQ_TEST_NUMBER", c.value, 1);
    }
    EXPECT_EQ(WholeNumberFromEnv("ZEQ_TEST_NUMBER", c.low, c.high), c.want) << (c.value ? c.value : "<unset>");
  }
  unsetenv("ZEQ_TEST_NUMBER");
}

TEST(Config, ListenAddrKeepsIPv6Bare) {
  Config c = GetDefaultConfig();
  c.Host = "::1";
  c.Port = 8080;
  // The host and port are joined with a colon alone, without the brackets that a URL would put
  // around the address.
  EXPECT_EQ(c.ListenAddr(), "::1:8080");
}

}  // namespace config_test_cc
}  // namespace
}  // namespace util
