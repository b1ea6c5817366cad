/*
 * Writes a user's playback state of an item as JSON.
 */
#include "media/domain/media_user_state.h"

namespace media::domain {

void to_json(util::Json& j, const MediaUserState& state) {
  // Starts from a fresh object, so nothing that `j` held before remains; the row's own two times
  // become RFC 3339 text.
  j = util::Json::object();
  j["id"] = state.ID;
  j["createdAt"] = util::FormatRFC3339(state.CreatedAt);
  j["updatedAt"] = util::FormatRFC3339(state.UpdatedAt);
  j["userId"] = state.UserID;
  j["mediaItemId"] = state.MediaItemID;
  j["progressSeconds"] = state.ProgressSeconds;
  j["selectedSubtitleId"] = state.SelectedSubtitleID;
  j["selectedAudioId"] = state.SelectedAudioID;
}

}  // namespace media::domain
