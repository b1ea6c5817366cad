#pragma once

#include <string>
#include <vector>

#include "media/event/media_item_change.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/servicemanager/service_key.h"

namespace media::event {

// Announces one user's item changes on the process-wide service bus.
// Publish only after the writing transaction has committed.
class MediaItemEventPublisher {
 public:
  explicit MediaItemEventPublisher(const std::string& user_id);

  // Publishes what it is given, an empty list included; reports nothing.
  void PublishMediaItemChange(const MediaItemChangeType& type, std::vector<domain::MediaItem> items) const;

 private:
  runtime::servicebus::ServiceEventBus& bus_;
  runtime::servicemanager::ServiceKey service_key_;
};

inline MediaItemEventPublisher NewMediaItemEventPublisher(const std::string& user_id) {
  return MediaItemEventPublisher(user_id);
}

}  // namespace media::event
