#include "media/domain/media_item_with_state.h"

#include "media/domain/time_text.h"

namespace media::domain {

std::shared_ptr<MediaItemWithState> NewMediaItemWithState(MediaItem item, const MediaUserState& state) {
  auto out = std::make_shared<MediaItemWithState>();
  out->State.DurationSeconds = item.DurationSeconds;
  static_cast<MediaItem&>(*out) = std::move(item);
  if (state.ID != 0) {
    out->State.ProgressSeconds = state.ProgressSeconds;
    out->State.SelectedSubtitleID = state.SelectedSubtitleID;
    out->State.SelectedAudioID = state.SelectedAudioID;
    out->State.LastWatchedAt = FormatTimeText(state.LastWatchedAt);
    out->State.CompletedAt = FormatTimeText(state.CompletedAt);
    out->State.FavoriteAt = FormatTimeText(state.FavoriteAt);
    out->State.IsFavorite = state.FavoriteAt.has_value();
    out->State.IsWatched = state.CompletedAt.has_value();
  }
  return out;
}

void WriteJson(util::JsonWriter& w, const MediaUserStateInfo& s) {
  w.BeginObject();
  w.Field("progressSeconds", s.ProgressSeconds);
  w.Field("durationSeconds", s.DurationSeconds);
  w.Field("selectedSubtitleId", s.SelectedSubtitleID);
  w.Field("selectedAudioId", s.SelectedAudioID);
  w.Field("lastWatchedAt", s.LastWatchedAt);
  w.Field("completedAt", s.CompletedAt);
  w.Field("favoriteAt", s.FavoriteAt);
  w.Field("isFavorite", s.IsFavorite);
  w.Field("isWatched", s.IsWatched);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const MediaItemWithState& item) {
  w.BeginObject();
  WriteMediaItemMembers(w, item);
  w.Key("state");
  WriteJson(w, item.State);
  if (!item.PreviewItems.empty()) {
    w.Key("previewItems");
    util::WriteJsonArray(w, item.PreviewItems);
  }
  if (!item.SeasonItems.empty()) {
    w.Key("seasonItems");
    util::WriteJsonArray(w, item.SeasonItems);
  }
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const std::shared_ptr<MediaItemWithState>& item) { WriteJson(w, *item); }

void to_json(util::Json& j, const MediaUserStateInfo& s) { j = util::WrittenJson(s); }

void to_json(util::Json& j, const MediaItemWithState& item) { j = util::WrittenJson(item); }

}  // namespace media::domain
