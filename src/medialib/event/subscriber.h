#pragma once

#include <functional>
#include <string>
#include <vector>

#include "medialib/event/payloads.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/servicemanager/service_key.h"
#include "runtime/teventbus/event_bus.h"

namespace medialib::event {

// Listens to one user's library topics on the process-wide service bus.
// Each call registers one listener and returns the function that removes
// exactly it. Delivery is asynchronous (a thread per delivery) unless the
// options hold Async(false); a payload of another type is logged as a
// mismatch and dropped.
class MediaLibraryEventSubscriber {
 public:
  using Options = std::vector<::runtime::teventbus::SubscribeOption>;

  explicit MediaLibraryEventSubscriber(const std::string& user_id);

  std::function<void()> SubscribeScanControl(std::function<void(MediaLibraryScanControlPayloadPtr)> handler,
                                             const Options& options = {});
  std::function<void()> SubscribeStatusChange(std::function<void(MediaLibraryStatusChangePayloadPtr)> handler,
                                              const Options& options = {});
  std::function<void()> SubscribeLibraryChange(std::function<void(MediaLibraryChangePayloadPtr)> handler,
                                               const Options& options = {});

 private:
  template <typename T>
  std::function<void()> Subscribe(std::string_view topic, std::function<void(T)> handler, const Options& options);

  ::runtime::servicebus::ServiceEventBus& bus_;
  ::runtime::servicemanager::ServiceKey key_;
};

inline MediaLibraryEventSubscriber NewMediaLibraryEventSubscriber(const std::string& user_id) {
  return MediaLibraryEventSubscriber(user_id);
}

}  // namespace medialib::event
