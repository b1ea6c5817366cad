/*
 * Keeps one user's playback state for a media item: progress with a completion time, the chosen
 * subtitle and audio tracks, and the favourite mark. The three single-purpose updates all go
 * through UpdateWatchState, which loads the item, checks both track choices against it and only
 * then writes. Removal and the favourite mark also load the item first, so a failed lookup ends
 * each operation before anything is written.
 */
#include <chrono>

#include "media/command/operator.h"
#include "media/command/track_validation.h"
#include "media/domain/media_item_type.h"

namespace media::command {
namespace {
namespace watch_state_cc {

constexpr char kSubtitleOff[] = "off";

// Watched at 90 % of the duration or with at most 120 s left.
bool isWatched(int64_t duration_seconds, int64_t progress_seconds) {
  // An unknown duration of 0 would otherwise divide by zero, and a 100 s clip at 0 s would pass
  // the 120 s rule without having been played.
  if (duration_seconds <= 0 || progress_seconds <= 0) return false;
  // A 7200 s film counts from 6480 s by the ratio, with 720 s still left; a 600 s clip counts from
  // 480 s by the remaining time, at a ratio of only 0.8.
  return static_cast<double>(progress_seconds) / static_cast<double>(duration_seconds) >= 0.9 ||
         duration_seconds - progress_seconds <= 120;
}

}  // namespace watch_state_cc
}  // namespace

util::Status MediaOperator::UpdateWatchState(uint64_t media_id, std::optional<int64_t> progress_seconds,
                                             std::optional<std::string> subtitle_id,
                                             std::optional<std::string> audio_id) const {
  auto item = Store->GetMediaByID(UserID, media_id);
  if (!item) return util::Fail(item.error());
  // Both choices are checked before the first write, so an invalid audio id leaves progress and
  // subtitle as they were.
  auto subtitle = validateSelectedTrackID(subtitle_id, item->Subtitles, watch_state_cc::kSubtitleOff, "subtitle");
  if (!subtitle) return util::Fail(subtitle.error());
  auto audio = validateSelectedTrackID(audio_id, item->AudioTracks, "", "audio");
  if (!audio) return util::Fail(audio.error());
  if (progress_seconds) {
    // A negative position is stored as 0, which isWatched never counts as watched.
    int64_t progress = std::max<int64_t>(*progress_seconds, 0);
    auto now = std::chrono::system_clock::now();
    std::optional<util::SysTime> completed;
    if (watch_state_cc::isWatched(item->DurationSeconds, progress)) completed = now;
    if (auto written = Store->UpsertWatchProgress(UserID, media_id, progress, now, completed); !written) {
      return written;
    }
  }
  // The outer result says that the check passed, the inner optional whether there is a choice to
  // store; without one the write is skipped.
  if (*subtitle) {
    if (auto written = Store->UpsertSelectedSubtitle(UserID, media_id, **subtitle); !written) return written;
  }
  if (*audio) {
    if (auto written = Store->UpsertSelectedAudio(UserID, media_id, **audio); !written) return written;
  }
  return util::Ok();
}

util::Status MediaOperator::UpdateWatchProgress(uint64_t media_id, int64_t progress_seconds) const {
  return UpdateWatchState(media_id, progress_seconds, std::nullopt, std::nullopt);
}

util::Status MediaOperator::UpdateSelectedSubtitle(uint64_t media_id, std::string subtitle_id) const {
  return UpdateWatchState(media_id, std::nullopt, std::move(subtitle_id), std::nullopt);
}

util::Status MediaOperator::UpdateSelectedAudio(uint64_t media_id, std::string audio_id) const {
  return UpdateWatchState(media_id, std::nullopt, std::nullopt, std::move(audio_id));
}

util::Status MediaOperator::RemoveWatchState(uint64_t media_id) const {
  auto item = Store->GetMediaByID(UserID, media_id);
  if (!item) return util::Fail(item.error());
  const auto& type = item->ItemType;
  // Season and series clearing need a TMDB id; an item without one falls through to the last line,
  // which clears by media id alone.
  if (type == domain::kMediaItemTypeSeason && !item->TmdbID.empty()) {
    return Store->ClearSeasonWatchProgress(UserID, item->TmdbID);
  }
  if (type == domain::kMediaItemTypeSeries && (!item->TmdbID.empty() || !item->TopTmdbID.empty())) {
    // The item's own id wins; TopTmdbID is used only when that is empty.
    return Store->ClearSeriesWatchProgress(UserID, item->TmdbID.empty() ? item->TopTmdbID : item->TmdbID);
  }
  if (type == domain::kMediaItemTypeEpisode && !item->TopTmdbID.empty()) {
    return Store->ClearSeriesWatchProgress(UserID, item->TopTmdbID);
  }
  return Store->ClearWatchProgress(UserID, media_id);
}

util::Status MediaOperator::SetFavorite(uint64_t media_id, bool favorite) const {
  auto item = Store->GetMediaByID(UserID, media_id);
  if (!item) return util::Fail(item.error());
  // Stays empty when the mark is taken away, so the store receives either the current time or no
  // time.
  std::optional<util::SysTime> at;
  if (favorite) at = std::chrono::system_clock::now();
  return Store->SetFavorite(UserID, media_id, at);
}

}  // namespace media::command
