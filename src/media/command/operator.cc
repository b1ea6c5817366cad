/*
 * Assembles a user's MediaOperator, putting the shared metadata provider and prober behind
 * adapters for its processor and adding the user's store and event publisher.
 */
#include "media/command/operator.h"

#include "mediameta/provider.h"
#include "mediaprobe/provider.h"

namespace media::command {

std::shared_ptr<MediaOperator> NewMediaOperatorWithSettingsStore(
    const std::string& user_id, std::shared_ptr<store::Store> store,
    std::shared_ptr<settings::store::Store> settings_store) {
  auto meta = NewMetaProviderOf(mediameta::GetInstance());
  auto probe = NewProbeProviderOf(mediaprobe::GetInstance());
  // Disks is not set here and starts null; while it is, permanent deletes skip the mount point
  // lookup.
  return std::make_shared<MediaOperator>(MediaOperator{
      .UserID = user_id,
      .Store = std::move(store),
      .MetaProcessor = NewMediaMetaProcessorWithProvidersAndSettingsStore(user_id, std::move(meta), std::move(probe),
                                                                          std::move(settings_store)),
      .EventPublisher = event::NewMediaItemEventPublisher(user_id),
  });
}

}  // namespace media::command
