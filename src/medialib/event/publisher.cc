/*
 * Puts library changes and runner statuses on the process-wide bus under one user's service key.
 * Both publish methods return early when there is nothing to tell; otherwise they build a shared
 * constant payload, wrap it in an event for its topic and publish that.
 */
#include "medialib/event/publisher.h"

#include "medialib/domain/service_key.h"
#include "runtime/teventbus/topic.h"

namespace medialib::event {

MediaLibraryEventPublisher::MediaLibraryEventPublisher(const std::string& user_id)
    : bus_(::runtime::servicebus::ServiceEventBus::GetInstance()), key_(domain::GetServiceKey(user_id)) {}

void MediaLibraryEventPublisher::PublishLibraryChange(const MediaLibraryChangeType& type,
                                                      std::vector<domain::MediaLibrary> libraries) const {
  if (libraries.empty()) return;
  // The payload is held by the pointer type that the subscriber's handlers for this topic take;
  // the two must stay the same.
  MediaLibraryChangePayloadPtr payload =
      std::make_shared<const MediaLibraryChangePayload>(MediaLibraryChangePayload{type, std::move(libraries)});
  auto event = ::runtime::teventbus::CreateEvent(std::string(kLibraryChangeTopic), std::move(payload));
  bus_.Publish(key_, *event);
}

void MediaLibraryEventPublisher::PublishStatusChange(const domain::MediaLibrary* library) const {
  if (library == nullptr) return;
  // Id, status and copy are read one after another with no lock taken here, so the caller must
  // keep the record from changing during the call.
  MediaLibraryStatusChangePayloadPtr payload = std::make_shared<const MediaLibraryStatusChangePayload>(
      MediaLibraryStatusChangePayload{library->ID, library->Status, *library});
  auto event = ::runtime::teventbus::CreateEvent(std::string(kStatusChangeTopic), std::move(payload));
  bus_.Publish(key_, *event);
}

}  // namespace medialib::event
