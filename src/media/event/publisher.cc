/*
 * Binds a publisher to one user's service key, then wraps each change in an event and sends it
 * under that key.
 */
#include "media/event/publisher.h"

#include "media/domain/service_key.h"
#include "runtime/teventbus/topic.h"

namespace media::event {

MediaItemEventPublisher::MediaItemEventPublisher(const std::string& user_id)
    : bus_(runtime::servicebus::ServiceEventBus::GetInstance()), service_key_(domain::GetServiceKey(user_id)) {}

void MediaItemEventPublisher::PublishMediaItemChange(const MediaItemChangeType& type,
                                                     std::vector<domain::MediaItem> items) const {
  // The items are moved, not copied, into the payload. The pointer must have the exact type that
  // the subscriber's handler expects, or the event is dropped there as a mismatch.
  MediaItemChangePayloadPtr payload =
      std::make_shared<const MediaItemChangePayload>(MediaItemChangePayload{type, std::move(items)});
  auto event = runtime::teventbus::CreateEvent(std::string(kMediaItemChangeTopic), std::move(payload));
  bus_.Publish(service_key_, *event);
}

}  // namespace media::event
