/*
 * Exercises the settings endpoint over HTTP: missing identity, reading and changing the language,
 * bad bodies and cross-origin answers, and then the list of services a change leaves behind. The
 * suite shares one process, started with one admitted origin and user 42 as operator. Changes
 * therefore outlive the test that made them, so tests that read or change a language use user ids
 * of their own, and the last one allows for what another may have left.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "util/json.h"

namespace app {
namespace {
namespace settings_test_cc {

using testing::Identity;
using testing::kAllowedOrigin;
using testing::ServiceProcess;
using testing::User;

class SettingsE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess(
        ServiceProcess::Env{{"CORS_ALLOWED_ORIGINS", kAllowedOrigin}, {"ZEQ_MOVIE_OPERATOR_USERS", "42"}});
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    // Deleting the object kills the process and removes its folder; the null pointer leaves
    // nothing stale should the suite be set up again.
    delete service_;
    service_ = nullptr;
  }
  static ServiceProcess* service_;
};
ServiceProcess* SettingsE2E::service_ = nullptr;

TEST_F(SettingsE2E, MissingIdentityIs401WithTheReasonLogged) {
  auto client = service_->Client();
  auto no_user = client.Get("/settings", {{"X-Wq-Device-Id", "d1"}});
  EXPECT_EQ(no_user->status, 401);
  // The client sees only the status. The reason goes to the log, on the line after the one that
  // ends with the quoted path.
  EXPECT_EQ(no_user->body, "");
  EXPECT_TRUE(service_->WaitOutput("\"/settings\"\nError #01: missing user id")) << service_->Output();
  auto no_device = client.Get("/settings", {{"X-Wq-User-Id", "42"}});
  EXPECT_EQ(no_device->status, 401);
  EXPECT_TRUE(service_->WaitOutput("Error #01: missing device id"));
}

TEST_F(SettingsE2E, ReadAndChangeTheLanguage) {
  auto client = service_->Client();
  auto fresh = client.Get("/settings", User("e2e-1"));
  EXPECT_EQ(fresh->status, 200);
  EXPECT_EQ(fresh->body,
            R"({"tmdbLanguage":"zh-CN","availableTmdbLanguages":["zh-CN","zh-TW","en-US","ja-JP","ko-KR"]})");

  // The spaces around the value are deliberate: the answer and the log below must show it trimmed.
  auto changed = client.Patch("/settings", User("e2e-1"), R"({"tmdbLanguage":" en-US "})", "application/json");
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body,
            R"({"tmdbLanguage":"en-US","availableTmdbLanguages":["zh-CN","zh-TW","en-US","ja-JP","ko-KR"]})");
  // The entry is matched as one run of lines, so the order of its fields and both the old and the
  // new value are checked together.
  EXPECT_TRUE(service_->WaitOutput("事件: 用户设置更新完成\n用户ID: e2e-1\n设置项: TMDB语言\n原值: zh-CN\n新值: en-US"))
      << service_->Output();
  // Position 1 is right after the opening brace, so this also checks that the language is the
  // first field.
  EXPECT_EQ(client.Get("/settings", User("e2e-1"))->body.find(R"("tmdbLanguage":"en-US")"), 1u);
  // Another user is not affected.
  EXPECT_EQ(client.Get("/settings", User("e2e-2"))->body.find(R"("tmdbLanguage":"zh-CN")"), 1u);
}

TEST_F(SettingsE2E, InvalidChanges) {
  auto client = service_->Client();
  struct Case {
    const char* body;
    const char* error;
  };
  // A blank, an empty and an absent value share one message, since blanks are trimmed before the
  // check; a value of another type has its own.
  const Case cases[] = {
      {R"({"tmdbLanguage":"   "})", "invalid request: tmdbLanguage is required"},
      {R"({"tmdbLanguage":""})", "invalid request: tmdbLanguage is required"},
      {R"({"other":"en-US"})", "invalid request: tmdbLanguage is required"},
      {R"({"tmdbLanguage":5})", "invalid request: tmdbLanguage must be a string"},
  };
  for (const Case& c : cases) {
    auto res = client.Patch("/settings", User("e2e-3"), c.body, "application/json");
    EXPECT_EQ(res->status, 400) << c.body;
    // The whole body is compared: "message" stays empty and the reason stands in "error".
    EXPECT_EQ(res->body, std::string(R"({"code":400,"message":"","error":")") + c.error + "\"}") << c.body;
  }
  auto not_json = client.Patch("/settings", User("e2e-3"), "{", "application/json");
  // Only the status is checked for a body that is not JSON, which leaves the parser's wording
  // free.
  EXPECT_EQ(not_json->status, 400);
}

TEST_F(SettingsE2E, CrossOriginRequests) {
  auto client = service_->Client();
  // The preflight carries no user or device id, yet it has to succeed: browsers send it without
  // the custom headers it asks about.
  auto preflight =
      client.Options("/settings", {{"Origin", kAllowedOrigin}, {"Access-Control-Request-Method", "PATCH"}});
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), kAllowedOrigin);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"),
            "Origin,Content-Type,Authorization,X-Wq-User-Id,X-Wq-Device-Id");

  // An origin outside the configured one gets 403 with an empty body.
  auto refused = client.Options("/settings", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(refused->body, "");

  httplib::Headers headers = User("e2e-4");
  // An ordinary request from the admitted origin must name that origin in its answer too, or a
  // browser would withhold the answer from the page.
  headers.emplace("Origin", kAllowedOrigin);
  auto read = client.Get("/settings", headers);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(read->get_header_value("Access-Control-Allow-Origin"), kAllowedOrigin);

  // The health check answers the same foreign origin with 200, but without the header that would
  // let a page there read it.
  auto health = client.Get("/healthz", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(health->status, 200);
  EXPECT_FALSE(health->has_header("Access-Control-Allow-Origin"));
}

TEST_F(SettingsE2E, ServiceDebugShowsOnlyTheServicesALanguageChangeCreated) {
  // Reading settings creates nothing; a changed language reaches the user's
  // libraries through the user's library service and its catalogue service.
  // The tests of this suite may run in one process or apart, so e2e-1's
  // change may or may not have come first.
  auto changed =
      service_->Client().Patch("/settings", User("e2e-5"), R"({"tmdbLanguage":"en-US"})", "application/json");
  ASSERT_EQ(changed->status, 200) << changed->body;
  // Identity is user 42, whom the suite's environment names as an operator.
  auto debug = service_->Client().Get("/service/debug", Identity());
  util::Json keys = util::Json::parse(debug->body)["keys"];
  ASSERT_TRUE(keys.is_array()) << debug->body;
  // A set makes the comparison independent of the order in which the keys are listed.
  std::set<std::string> got(keys.begin(), keys.end());
  // Erasing an absent key does nothing, so this holds whether or not e2e-1's change came first.
  // The users who only read, or whose changes were refused, must leave no key. A new test here
  // that changes another user's language needs its two keys erased as well.
  got.erase("media:e2e-1");
  got.erase("medialib:e2e-1");
  EXPECT_EQ(got, (std::set<std::string>{"media:e2e-5", "medialib:e2e-5"})) << debug->body;
}

}  // namespace settings_test_cc
}  // namespace
}  // namespace app
