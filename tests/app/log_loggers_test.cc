#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/media_api_fixture.h"

// The module loggers' prefixes name every user and library that logged, so
// only operators may list them.
namespace app {
namespace {
namespace log_loggers_test_cc {

using testing::MediaAPITest;

class LogLoggersE2E : public MediaAPITest {};

TEST_F(LogLoggersE2E, OnlyOperatorsSeeWhoLogged) {
  std::filesystem::create_directories(Root("home") + "/" + user_ + "/Shows");
  auto created = Send("POST", "/medialib", R"({"path":"/Shows"})");
  ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  auto libraries = Get("/medialib");
  ASSERT_TRUE(libraries && libraries->status == 200);
  const std::string library = "library:" + std::to_string(Body(libraries)[0]["id"].get<uint64_t>());

  // The operator's view shows them, so the prefixes do exist.
  auto seen = service_->Client().Get("/log/loggers", As("ops"));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->status, 200);
  EXPECT_NE(seen->body.find(user_), std::string::npos) << seen->body;
  EXPECT_NE(seen->body.find(library), std::string::npos) << seen->body;

  struct Case {
    const char* name;
    httplib::Headers headers;
  };
  const std::vector<Case> cases = {
      {"another user", As(user_ + "-other")},
      {"the user itself", Me()},
      {"an operator's id in capitals", As("OPS")},
  };
  for (const Case& c : cases) {
    auto res = service_->Client().Get("/log/loggers", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    EXPECT_EQ(res->body, R"({"code":403,"message":"","error":"forbidden: operator access required"})") << c.name;
  }
}

}  // namespace log_loggers_test_cc
}  // namespace
}  // namespace app
