/*
 * Joins a catalogue row with one user's state of it and describes the JSON of the result.
 */
#include "media/domain/media_item_with_state.h"

#include "media/domain/time_text.h"

namespace media::domain {

std::shared_ptr<MediaItemWithState> NewMediaItemWithState(MediaItem item, const MediaUserState& state) {
  auto out = std::make_shared<MediaItemWithState>();
  // The length comes from the item, as a stored state has none, so it is filled in even when the
  // user has no state.
  out->State.DurationSeconds = item.DurationSeconds;
  // Assigns the MediaItem part only; State, PreviewItems and SeasonItems keep what they hold.
  static_cast<MediaItem&>(*out) = std::move(item);
  // Without a stored row the defaults stay: progress 0, empty texts, both flags false.
  if (state.ID != 0) {
    out->State.ProgressSeconds = state.ProgressSeconds;
    out->State.SelectedSubtitleID = state.SelectedSubtitleID;
    out->State.SelectedAudioID = state.SelectedAudioID;
    out->State.LastWatchedAt = FormatTimeText(state.LastWatchedAt);
    out->State.CompletedAt = FormatTimeText(state.CompletedAt);
    out->State.FavoriteAt = FormatTimeText(state.FavoriteAt);
    // Both flags follow from whether the time is set, so they cannot disagree with the row.
    out->State.IsFavorite = state.FavoriteAt.has_value();
    out->State.IsWatched = state.CompletedAt.has_value();
  }
  return out;
}

util::Record<MediaUserStateInfo> DescribeRecord(util::TypeTag<MediaUserStateInfo>) {
  using T = MediaUserStateInfo;
  return util::Record<T>()
      .Field("progressSeconds", &T::ProgressSeconds)
      .Field("durationSeconds", &T::DurationSeconds)
      .Field("selectedSubtitleId", &T::SelectedSubtitleID)
      .Field("selectedAudioId", &T::SelectedAudioID)
      .Field("lastWatchedAt", &T::LastWatchedAt)
      .Field("completedAt", &T::CompletedAt)
      .Field("favoriteAt", &T::FavoriteAt)
      .Field("isFavorite", &T::IsFavorite)
      .Field("isWatched", &T::IsWatched);
}

util::Record<MediaItemWithState> DescribeRecord(util::TypeTag<MediaItemWithState>) {
  using T = MediaItemWithState;
  // PreviewItems hold this same type, so each preview is written by this description too.
  return util::Record<T>()
      .EmbedBase<MediaItem>()
      .Field("state", &T::State)
      .OmitEmpty("previewItems", &T::PreviewItems)
      .OmitEmpty("seasonItems", &T::SeasonItems);
}

}  // namespace media::domain
