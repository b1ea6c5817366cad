#include "media/domain/media_item_with_state.h"

#include "media/domain/time_text.h"

namespace media::domain {

std::shared_ptr<MediaItemWithState> NewMediaItemWithState(const MediaItem& item, const MediaUserState& state) {
  auto out = std::make_shared<MediaItemWithState>();
  static_cast<MediaItem&>(*out) = item;
  out->State.DurationSeconds = item.DurationSeconds;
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

void to_json(util::Json& j, const MediaUserStateInfo& s) {
  j = util::Json::object();
  j["progressSeconds"] = s.ProgressSeconds;
  j["durationSeconds"] = s.DurationSeconds;
  j["selectedSubtitleId"] = s.SelectedSubtitleID;
  j["selectedAudioId"] = s.SelectedAudioID;
  j["lastWatchedAt"] = s.LastWatchedAt;
  j["completedAt"] = s.CompletedAt;
  j["favoriteAt"] = s.FavoriteAt;
  j["isFavorite"] = s.IsFavorite;
  j["isWatched"] = s.IsWatched;
}

void to_json(util::Json& j, const MediaItemWithState& item) {
  to_json(j, static_cast<const MediaItem&>(item));
  j["state"] = item.State;
  if (!item.PreviewItems.empty()) {
    util::Json previews = util::Json::array();
    for (const auto& p : item.PreviewItems) previews.push_back(*p);
    j["previewItems"] = std::move(previews);
  }
  if (!item.SeasonItems.empty()) j["seasonItems"] = util::JsonArray(item.SeasonItems);
}

}  // namespace media::domain
