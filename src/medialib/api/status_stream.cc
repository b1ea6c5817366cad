#include "medialib/api/status_stream.h"

#include <chrono>
#include <vector>

#include "http/sse.h"
#include "medialib/event/subscriber.h"
#include "runtime/teventbus/event_bus.h"
#include "util/bounded_queue.h"

namespace medialib::api {
namespace {
namespace status_stream_cc {

constexpr size_t kLiveQueueSize = 10;
// How often a waiting stream checks that its client is still there.
constexpr auto kAlivePoll = std::chrono::milliseconds(500);

using Payload = event::MediaLibraryStatusChangePayload;

// Ends the subscription on every way out unless the stream took it over.
class Unsubscriber {
 public:
  explicit Unsubscriber(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~Unsubscriber() {
    if (fn_) fn_();
  }
  std::function<void()> Release() { return std::exchange(fn_, nullptr); }

 private:
  std::function<void()> fn_;
};

}  // namespace status_stream_cc
}  // namespace

void GetLibraryStatusStream(http::Context& c, std::shared_ptr<Manager> manager, const std::string& user_id) {
  auto live = std::make_shared<util::BoundedQueue<status_stream_cc::Payload>>(status_stream_cc::kLiveQueueSize);
  // Delivered in the publishing thread, which only queues a copy: the order
  // of publication is the order of the FIFO.
  status_stream_cc::Unsubscriber unsubscribe(event::NewMediaLibraryEventSubscriber(user_id).SubscribeStatusChange(
      [live](event::MediaLibraryStatusChangePayloadPtr payload) {
        if (payload) live->TryPush(*payload);
      },
      {::runtime::teventbus::Async(false)}));

  std::vector<status_stream_cc::Payload> snapshots;
  if (auto libraries = manager->QuerierService()->GetLibraries()) {
    for (domain::MediaLibrary& library : *libraries) {
      snapshots.push_back(status_stream_cc::Payload{library.ID, library.Status, std::move(library)});
    }
  }

  c.SetStatus(200);
  http::SetEventStreamHeaders(c);
  util::Context done = c.RequestContext();
  std::function<void()> end = unsubscribe.Release();
  c.Stream(http::StreamBody{
      "text/event-stream",
      [live, manager, done, snapshots = std::move(snapshots)](http::StreamWriter& writer) {
        http::EventWriter out(writer);
        for (const status_stream_cc::Payload& snapshot : snapshots) {
          if (!out.Event("status", util::Json(snapshot))) return;
        }
        while (!done.Done() && writer.Alive()) {
          std::optional<status_stream_cc::Payload> change = live->PopFor(status_stream_cc::kAlivePoll);
          if (!change) {
            if (live->closed()) return;
            if (!out.Idle()) return;
            continue;
          }
          manager->RefreshStatusPayload(*change);
          if (!out.Event("status", util::Json(*change))) return;
        }
      },
      [live, end] {
        end();
        live->Close();
      },
  });
}

}  // namespace medialib::api
