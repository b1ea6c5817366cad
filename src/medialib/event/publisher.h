#pragma once

#include <string>
#include <vector>

#include "medialib/event/payloads.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/servicemanager/service_key.h"

namespace medialib::event {

// Announces one user's library changes and runner statuses on the
// process-wide service bus. Cheap to build; one per operation or runner.
class MediaLibraryEventPublisher {
 public:
  explicit MediaLibraryEventPublisher(const std::string& user_id);

  // Nothing for an empty list.
  void PublishLibraryChange(const MediaLibraryChangeType& type, std::vector<domain::MediaLibrary> libraries) const;
  // Nothing without a record; otherwise its id, status and a copy of it as
  // they are at the call, so later changes of the record stay unseen.
  void PublishStatusChange(const domain::MediaLibrary* library) const;

 private:
  ::runtime::servicebus::ServiceEventBus& bus_;
  ::runtime::servicemanager::ServiceKey key_;
};

inline MediaLibraryEventPublisher NewMediaLibraryEventPublisher(const std::string& user_id) {
  return MediaLibraryEventPublisher(user_id);
}

}  // namespace medialib::event
