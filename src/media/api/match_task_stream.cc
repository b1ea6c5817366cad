#include "media/api/match_task_stream.h"

#include <memory>

#include "http/sse.h"

namespace media::api {

void GetMatchTaskStream(http::Context& c, matchtask::MatchTaskSubscription subscription) {
  http::SetEventStreamHeaders(c);
  c.SetStatus(200);
  util::Context done = c.RequestContext();
  std::shared_ptr<matchtask::MatchTaskEvents> events = subscription.Events;
  c.Stream(http::StreamBody{
      "text/event-stream",
      [events, done, out = std::shared_ptr<http::EventWriter>()](http::StreamWriter& writer) mutable {
        if (!out) out = std::make_shared<http::EventWriter>(writer);
        while (!done.Done()) {
          std::optional<domain::MediaMatchTaskStatusEvent> event = events->TryPop();
          if (!event) return !events->closed() && out->Idle();
          if (!out->Event("status", util::Json(*event))) return false;
        }
        return false;
      },
      std::move(subscription.Unsubscribe),
  });
}

}  // namespace media::api
