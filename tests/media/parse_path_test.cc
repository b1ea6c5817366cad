/*
 * Checks that WithParsePath stores a file's path relative to the user's home in the context, and
 * stores nothing for paths outside that home.
 */
#include "media/mediametactx/parse_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mediameta/metacontext/parse_path.h"

namespace media::mediametactx {
namespace {
namespace parse_path_test_cc {

TEST(ParsePathContext, RelativeToTheUsersHome) {
  setenv("ZEQ_MOVIE_HOME_ROOT", "/homes", 1);
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"/homes/u1/Movies/A (2020)/a.mkv", "Movies/A (2020)/a.mkv"},
      {"/elsewhere/a.mkv", std::nullopt},
      {"/homes/u1", std::nullopt},
      {"/homes/u2/a.mkv", std::nullopt},
  };
  for (const auto& c : cases) {
    // For u1 the prefix /homes/u1/ is cut off; the home itself has nothing left after it.
    util::Context ctx = WithParsePath(util::Context::Background(), "u1", c.path);
    EXPECT_EQ(mediameta::metacontext::ParsePathFromContext(ctx), c.want) << c.path;
  }
  unsetenv("ZEQ_MOVIE_HOME_ROOT");
}

}  // namespace parse_path_test_cc
}  // namespace
}  // namespace media::mediametactx
