/*
 * Checks what the service answers between its first /healthz reply and the end of its
 * initialisation. The test takes the migration lock on a database session before it starts the
 * process, which keeps the start waiting for as long as needed. It sends requests in that window,
 * unlocks on the same session, waits for readiness and then checks that normal answers are back
 * and that the refused settings change was not carried out.
 */
#include <gtest/gtest.h>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "db/migrations.h"
#include "db/pool.h"

// The moments between /healthz answering and the routes being mounted.
namespace app {
namespace {
namespace startup_window_test_cc {

using testing::ServiceProcess;
using testing::User;

constexpr char kWindowUser[] = "window-1";

constexpr char kStarting[] = R"({"code":503,"message":"","error":"service is starting"})";

TEST(StartupWindow, RoutesAnswerServiceIsStartingUntilInitialised) {
  auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(pool) << pool.error().message();
  std::unique_ptr<ServiceProcess> service;
  // Holding the migration lock keeps the service's initialisation waiting.
  auto held = (*pool)->WithSession([&](db::Querier& session) -> util::Status {
    // An advisory lock belongs to one session, so lock and unlock both go through this one, and
    // the process is started only once the lock is held.
    if (auto locked = session.Exec("SELECT pg_advisory_lock($1)", {db::kMigrationLockKey}); !locked) {
      return util::Fail(locked.error());
    }
    service = std::make_unique<ServiceProcess>();
    // A failing ASSERT macro returns void and so cannot be used in this lambda, which returns a
    // Status; hence EXPECT here and the continue on a missing answer below.
    EXPECT_TRUE(service->WaitFor("/healthz", 200)) << service->Output();
    struct Case {
      std::string method;
      std::string path;
    };
    // /mcp and an unknown path are among the cases: both have to get 503 too, and the unknown one
    // turns to 404 only after the start.
    const Case cases[] = {
        {"GET", "/settings"},      {"PATCH", "/settings"}, {"GET", "/media"},         {"POST", "/media/batch/delete"},
        {"GET", "/medialib"},      {"POST", "/medialib"},  {"GET", "/log/loggers"},   {"GET", "/"},
        {"GET", "/service/debug"}, {"POST", "/mcp"},       {"GET", "/no/such/route"},
    };
    auto client = service->Client();
    for (const Case& c : cases) {
      auto res =
          c.method == "GET" ? client.Get(c.path, User(kWindowUser))
          : c.method == "PATCH"
              ? client.Patch(c.path, User(kWindowUser), R"({"tmdbLanguage":"fr-FR"})", "application/json")
              : client.Post(c.path, User(kWindowUser), R"({"ids":[1],"name":"x","path":"/x"})", "application/json");
      EXPECT_TRUE(res) << c.method << " " << c.path;
      if (!res) continue;
      EXPECT_EQ(res->status, 503) << c.method << " " << c.path;
      EXPECT_EQ(res->get_header_value("Retry-After"), "1") << c.method << " " << c.path;
      EXPECT_EQ(res->body, kStarting) << c.method << " " << c.path;
    }
    auto health = client.Get("/healthz");
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, R"({"status":"ok"})");
    if (auto unlocked = session.Exec("SELECT pg_advisory_unlock($1)", {db::kMigrationLockKey}); !unlocked) {
      return util::Fail(unlocked.error());
    }
    return util::Ok();
  });
  ASSERT_TRUE(held) << held.error().message();
  ASSERT_TRUE(service->WaitReady()) << service->Output();
  auto client = service->Client();
  auto settings = client.Get("/settings", User(kWindowUser));
  EXPECT_EQ(settings->status, 200);
  // The change refused during the window never happened.
  EXPECT_EQ(settings->body.find(R"("tmdbLanguage":"fr-FR")"), std::string::npos) << settings->body;
  auto unknown = client.Get("/no/such/route", User(kWindowUser));
  EXPECT_EQ(unknown->status, 404);
  EXPECT_FALSE(unknown->has_header("Retry-After"));
}

}  // namespace startup_window_test_cc
}  // namespace
}  // namespace app
