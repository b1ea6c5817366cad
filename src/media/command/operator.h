#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/command/meta_processor.h"
#include "media/domain/media_item.h"
#include "media/event/publisher.h"
#include "media/store/store.h"
#include "settings/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// The writer of one user's catalogue: every creation, change, deletion and
// watch-state write of the user's items. Read-only after construction and
// shared by every thread working for the user; consistency rests on
// transactions and the advisory locks the operations take. Each concern
// lives in a .cc file of its own, named in its group below.
struct MediaOperator {
  std::string UserID;
  // Outside any transaction; one instance shared with the user's manager.
  std::shared_ptr<store::Store> Store;
  MediaMetaProcessor MetaProcessor;
  event::MediaItemEventPublisher EventPublisher;

  // ---- Items for a new file (build_items.cc) ----
  // The unsaved items of a new file: its own item, preceded for an episode
  // by the series and season items the catalogue lacks. Errors of the
  // processor, prober and provider come back unwrapped.
  util::Result<std::vector<domain::MediaItem>> BuildMediaItemsForPath(const std::string& path) const;
  util::Result<std::vector<domain::MediaItem>> BuildMediaItemsForPathWithContext(const util::Context& ctx,
                                                                                 const std::string& path) const;

  // ---- Batch creation and folder items (create_batch.cc, folder_items.h) ----
  // Stores the items in one transaction, gathers plain videos under folder
  // items and announces the inserted items in one "add" event after the
  // commit. A series or season that another writer stored meanwhile is not
  // inserted again: its element is replaced by the stored row.
  util::Status CreateMediaBatch(std::vector<domain::MediaItem>& items) const;

  // ---- Watch state and favourites (watch_state.cc) ----
  // Writes the parts given; track ids are checked against the item's tracks
  // ("off" also for subtitles, "" clears) before anything is written.
  util::Status UpdateWatchState(uint64_t media_id, std::optional<int64_t> progress_seconds,
                                std::optional<std::string> subtitle_id, std::optional<std::string> audio_id) const;
  util::Status UpdateWatchProgress(uint64_t media_id, int64_t progress_seconds) const;
  util::Status UpdateSelectedSubtitle(uint64_t media_id, std::string subtitle_id) const;
  util::Status UpdateSelectedAudio(uint64_t media_id, std::string audio_id) const;
  // Clears progress and completion of the item, or of its whole season or
  // show; favourites and track choices stay.
  util::Status RemoveWatchState(uint64_t media_id) const;
  util::Status SetFavorite(uint64_t media_id, bool favorite) const;
};

// The user's operator over the process-wide metadata provider and prober.
std::shared_ptr<MediaOperator> NewMediaOperatorWithSettingsStore(
    const std::string& user_id, std::shared_ptr<store::Store> store,
    std::shared_ptr<settings::store::Store> settings_store);

}  // namespace media::command
