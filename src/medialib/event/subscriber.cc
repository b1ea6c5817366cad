/*
 * Attaches typed handlers to one user's library topics on the process-wide bus. The public methods
 * each pair a topic with its payload pointer type and leave the rest to the Subscribe template,
 * which builds the listener and registers it under the same service key that the publisher uses.
 */
#include "medialib/event/subscriber.h"

#include "medialib/domain/service_key.h"
#include "runtime/teventbus/handler.h"
#include "runtime/teventbus/topic.h"

namespace medialib::event {

MediaLibraryEventSubscriber::MediaLibraryEventSubscriber(const std::string& user_id)
    : bus_(::runtime::servicebus::ServiceEventBus::GetInstance()), key_(domain::GetServiceKey(user_id)) {}

// T is deduced from the handler, so a topic paired with the wrong handler type would still compile
// here. The template is defined in this source file, so it can be instantiated only from here.
template <typename T>
std::function<void()> MediaLibraryEventSubscriber::Subscribe(std::string_view topic, std::function<void(T)> handler,
                                                             const Options& options) {
  std::string name(topic);
  ::runtime::teventbus::Listener<T> listener(name, ::runtime::teventbus::CreateHandler<T>(name, std::move(handler)));
  // The function that the bus returns is handed to the caller unchanged.
  return bus_.Subscribe(key_, listener, options);
}

std::function<void()> MediaLibraryEventSubscriber::SubscribeScanControl(
    std::function<void(MediaLibraryScanControlPayloadPtr)> handler, const Options& options) {
  return Subscribe(kScanControlTopic, std::move(handler), options);
}

std::function<void()> MediaLibraryEventSubscriber::SubscribeStatusChange(
    std::function<void(MediaLibraryStatusChangePayloadPtr)> handler, const Options& options) {
  return Subscribe(kStatusChangeTopic, std::move(handler), options);
}

std::function<void()> MediaLibraryEventSubscriber::SubscribeLibraryChange(
    std::function<void(MediaLibraryChangePayloadPtr)> handler, const Options& options) {
  return Subscribe(kLibraryChangeTopic, std::move(handler), options);
}

}  // namespace medialib::event
