/*
 * Turns a match-task subscription into a long-lived HTTP answer: headers and status are set first,
 * then a writer callback moves events from the subscription's queue to the client. The callback
 * keeps its own copies of the queue pointer and the request context, so it needs none of this
 * function's locals.
 */
#include "media/api/match_task_stream.h"

#include <chrono>

#include "http/sse.h"

namespace media::api {
namespace {
namespace match_task_stream_cc {

// How often a waiting stream checks that its client is still there.
constexpr auto kAlivePoll = std::chrono::milliseconds(500);

}  // namespace match_task_stream_cc
}  // namespace

void GetMatchTaskStream(http::Context& c, matchtask::MatchTaskSubscription subscription) {
  http::SetEventStreamHeaders(c);
  c.SetStatus(200);
  util::Context done = c.RequestContext();
  std::shared_ptr<matchtask::MatchTaskEvents> events = subscription.Events;
  c.Stream(http::StreamBody{
      "text/event-stream",
      [events, done](http::StreamWriter& writer) {
        http::EventWriter out(writer);
        while (!done.Done() && writer.Alive()) {
          std::optional<domain::MediaMatchTaskStatusEvent> event = events->PopFor(match_task_stream_cc::kAlivePoll);
          if (!event) {
            // Being closed is not enough to stop: events still queued are sent first, and the
            // stream ends once the queue is empty too.
            if (events->closed() && events->size() == 0) return;
            if (!out.Idle()) return;
            continue;
          }
          if (!out.Event("status", util::Json(*event))) return;
        }
      },
      std::move(subscription.Unsubscribe),
  });
}

}  // namespace media::api
