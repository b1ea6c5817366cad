#pragma once

#include <functional>
#include <string>
#include <vector>

#include "media/event/media_item_change.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/servicemanager/service_key.h"
#include "runtime/teventbus/event_bus.h"

namespace media::event {

// Listens to one user's item change events on the process-wide service bus.
class MediaItemEventSubscriber {
 public:
  explicit MediaItemEventSubscriber(const std::string& user_id);

  // Asynchronous unless the options hold Async(false); a payload of another
  // type is logged as a mismatch and dropped. Returns the unsubscribe
  // function of exactly this listener.
  std::function<void()> SubscribeMediaItemChange(std::function<void(MediaItemChangePayloadPtr)> handler,
                                                 const std::vector<runtime::teventbus::SubscribeOption>& options = {});

 private:
  runtime::servicebus::ServiceEventBus& bus_;
  runtime::servicemanager::ServiceKey key_;
};

inline MediaItemEventSubscriber NewMediaItemEventSubscriber(const std::string& user_id) {
  return MediaItemEventSubscriber(user_id);
}

}  // namespace media::event
