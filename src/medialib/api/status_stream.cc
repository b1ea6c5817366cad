#include "medialib/api/status_stream.h"

#include <memory>

#include "http/sse.h"
#include "medialib/event/subscriber.h"
#include "runtime/teventbus/event_bus.h"
#include "util/bounded_queue.h"

namespace medialib::api {
using Payload = event::MediaLibraryStatusChangePayload;

namespace {
namespace status_stream_cc {

constexpr size_t kLiveQueueSize = 10;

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
  auto live = std::make_shared<util::BoundedQueue<Payload>>(status_stream_cc::kLiveQueueSize);
  auto wake = std::make_shared<http::StreamWake>();
  // Delivered in the publishing thread, which only queues a copy: the order
  // of publication is the order of the FIFO.
  status_stream_cc::Unsubscriber unsubscribe(event::NewMediaLibraryEventSubscriber(user_id).SubscribeStatusChange(
      [live, wake](event::MediaLibraryStatusChangePayloadPtr payload) {
        if (payload && live->TryPush(*payload)) wake->Notify();
      },
      {::runtime::teventbus::Async(false)}));

  c.SetStatus(200);
  http::SetEventStreamHeaders(c);
  util::Context done = c.RequestContext();
  std::function<void()> end = unsubscribe.Release();
  c.Stream(http::StreamBody{
      "text/event-stream",
      [live, manager, done, out = std::shared_ptr<http::EventWriter>()](http::StreamWriter& writer) mutable {
        // The snapshots are read once the stream's head is out, so that the
        // client never waits on the catalogue for the answer itself.
        if (!out) {
          out = std::make_shared<http::EventWriter>(writer);
          auto libraries = manager->QuerierService()->GetLibraries();
          if (!libraries) return true;
          for (domain::MediaLibrary& library : *libraries) {
            if (!out->Event("status", util::Json(Payload{library.ID, library.Status, std::move(library)})))
              return false;
          }
        }
        while (!done.Done()) {
          std::optional<Payload> change = live->TryPop();
          if (!change) return !live->closed() && out->Idle();
          manager->RefreshStatusPayload(*change);
          if (!out->Event("status", util::Json(*change))) return false;
        }
        return false;
      },
      [live, end] {
        end();
        live->Close();
      },
      wake,
  });
}

}  // namespace medialib::api
