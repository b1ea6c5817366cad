/*
 * Runs the match task stream handler behind a served engine and reads what a client receives. The
 * fixture supplies the queue; Mount routes a GET to a new subscription on it and hands that to the
 * handler. One test follows a subscriber from replay through live events to its disconnect, the
 * other covers a stopped queue and the CORS headers. Both end by checking that each subscription
 * was released.
 */
#include "media/api/match_task_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http/engine.h"
#include "http/harness.h"
#include "http/middleware/cors.h"
#include "http/raw_client.h"
#include "media/matchtask/queue_fixture.h"

namespace media::api {
namespace {
namespace match_task_stream_test_cc {

using http::testing::RawClient;
using http::testing::ServedEngine;
using testing::Gate;
using testing::MatchTaskQueueTest;

class MatchTaskStreamTest : public MatchTaskQueueTest {
 protected:
  // Serves the stream of the test's queue; counts ended subscriptions.
  void Mount(http::Engine& engine) {
    engine.Root().GET("/media/match-tasks/stream", [this](http::Context& c) {
      matchtask::MatchTaskSubscription sub = queue_->SubscribeMatchTaskStatus();
      // The capture copies the original callback before the assignment replaces it, so the wrapper
      // calls the queue's own function and not itself. Counting after that call means a count of n
      // stands for n finished releases.
      sub.Unsubscribe = [this, inner = sub.Unsubscribe] {
        inner();
        ++unsubscribed_;
      };
      GetMatchTaskStream(c, std::move(sub));
    });
    engine.Publish();
  }

  // Polls for at most 250 times 20 ms, about 5 seconds, because a release can come after the
  // client has its response or has left. The final equality also fails when more than n were
  // counted.
  bool WaitUnsubscribed(int n) {
    for (int i = 0; i < 250 && unsubscribed_ < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return unsubscribed_ == n;
  }

  std::atomic<int> unsubscribed_{0};
};

TEST_F(MatchTaskStreamTest, ReplayThenLiveEventsUntilTheClientLeaves) {
  auto gate = std::make_shared<Gate>();
  // The gate keeps match-1 running, and waiting for its run before the second submit fixes the
  // replayed states: match-1 running, match-2 queued.
  Submit("held", {7}, [gate](const util::Context& ctx) { return gate->Wait(ctx); });
  ASSERT_TRUE(gate->WaitForRuns(1));
  Submit("waiting", {8});
  http::Engine engine;
  Mount(engine);
  ServedEngine served(engine);

  RawClient client(served.port());
  client.Get("/media/match-tasks/stream");
  ASSERT_TRUE(client.ReadUntil("\"taskId\":\"match-2\"")) << client.received();
  const std::string& got = client.received();
  EXPECT_NE(got.find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(got.find("Access-Control-Allow-Origin: *"), std::string::npos);
  // The expected text stops at the opening quote of submittedAt, since the time differs from run
  // to run.
  size_t first = got.find(
      "event:status\ndata:{\"taskId\":\"match-1\",\"status\":\"running\",\"kind\":\"rescrape_media\","
      "\"sourceMediaIds\":[7],\"errorMessage\":\"\",\"submittedAt\":\"");
  ASSERT_NE(first, std::string::npos) << got;
  EXPECT_LT(first, got.find("\"taskId\":\"match-2\",\"status\":\"queued\""));

  gate->Open();
  // Waiting for the later task's success lets the next check expect match-1's success in the text
  // already received.
  ASSERT_TRUE(client.ReadUntil("\"taskId\":\"match-2\",\"status\":\"succeeded\"")) << client.received();
  EXPECT_NE(client.received().find("\"taskId\":\"match-1\",\"status\":\"succeeded\""), std::string::npos);
  client.Close();
  EXPECT_TRUE(WaitUnsubscribed(1));
}

TEST_F(MatchTaskStreamTest, StoppedQueueEndsTheStreamAndCORSOriginStays) {
  queue_->Stop();
  http::Engine engine;
  // An allowed origin must be echoed back and not overwritten by the stream's own wildcard,
  // because browsers reject a wildcard on credentialed requests.
  engine.Use(http::middleware::CORS({"https://app.example"}));
  Mount(engine);
  ServedEngine served(engine);

  auto client = served.Client();
  auto plain = client.Get("/media/match-tasks/stream");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, "");
  EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(plain->get_header_value("Access-Control-Allow-Origin"), "*");

  auto credentialed = client.Get("/media/match-tasks/stream", {{"Origin", "https://app.example"}});
  ASSERT_TRUE(credentialed);
  EXPECT_EQ(credentialed->get_header_value("Access-Control-Allow-Origin"), "https://app.example");
  EXPECT_EQ(credentialed->get_header_value("Access-Control-Allow-Credentials"), "true");
  EXPECT_TRUE(WaitUnsubscribed(2));
}

}  // namespace match_task_stream_test_cc
}  // namespace
}  // namespace media::api
