/*
 * Registers typed handlers for one user's item changes, using the same key and topic as the
 * publisher.
 */
#include "media/event/subscriber.h"

#include "media/domain/service_key.h"
#include "runtime/teventbus/handler.h"
#include "runtime/teventbus/topic.h"

namespace media::event {

MediaItemEventSubscriber::MediaItemEventSubscriber(const std::string& user_id)
    : bus_(runtime::servicebus::ServiceEventBus::GetInstance()), key_(domain::GetServiceKey(user_id)) {}

std::function<void()> MediaItemEventSubscriber::SubscribeMediaItemChange(
    std::function<void(MediaItemChangePayloadPtr)> handler,
    const std::vector<runtime::teventbus::SubscribeOption>& options) {
  std::string topic(kMediaItemChangeTopic);
  runtime::teventbus::Listener<MediaItemChangePayloadPtr> listener(
      topic, runtime::teventbus::CreateHandler<MediaItemChangePayloadPtr>(topic, std::move(handler)));
  // The subscriber keeps no record of the listener, so a caller who wants to stop listening must
  // hold on to the returned function.
  return bus_.Subscribe(key_, listener, options);
}

}  // namespace media::event
