#include <gtest/gtest.h>
#include <stdlib.h>

#include "util/config.h"

namespace util {
namespace {
namespace get_config_test_cc {

// GetConfig is built once per process, so this is the only test that reads it.
TEST(GetConfig, OverlaysEnvironmentOnce) {
  setenv("PORT", "abc", 1);
  setenv("APP_NAME", "", 1);
  setenv("HOST", "0.0.0.0", 1);
  setenv("TMDB_TIMEOUT_MS", "2500", 1);
  setenv("TMDB_API_KEY", " key ", 1);
  setenv("CORS_ALLOWED_ORIGINS", "https://a.example, https://b.example,,", 1);
  Config& c = GetConfig();
  EXPECT_EQ(c.Port, 6678);
  EXPECT_EQ(c.AppName, "zeq-movie");
  EXPECT_EQ(c.Host, "0.0.0.0");
  EXPECT_EQ(c.TMDB.TimeoutMS, 2500);
  EXPECT_EQ(c.TMDB.APIKey, " key ");
  EXPECT_EQ(c.CORSAllowedOrigins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
  setenv("PORT", "8080", 1);
  EXPECT_EQ(&GetConfig(), &c);
  EXPECT_EQ(GetConfig().Port, 6678);
}

}  // namespace get_config_test_cc
}  // namespace
}  // namespace util
