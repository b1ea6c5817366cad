#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/timefmt.h"

namespace media::domain {

// One row of media_user_states: a user's playback state of one item. It is
// removed with its item's row; a soft delete of the item keeps it.
struct MediaUserState {
  uint64_t ID = 0;
  util::SysTime CreatedAt{};
  util::SysTime UpdatedAt{};
  std::string UserID;
  uint64_t MediaItemID = 0;
  int64_t ProgressSeconds = 0;
  std::string SelectedSubtitleID;  // "", a subtitle track id or "off"
  std::string SelectedAudioID;
  std::optional<util::SysTime> LastWatchedAt;
  std::optional<util::SysTime> CompletedAt;
  std::optional<util::SysTime> FavoriteAt;

  static constexpr std::string_view TableName() { return "media_user_states"; }
};

// The keys of the row but its three nullable times.
void to_json(util::Json& j, const MediaUserState& state);

}  // namespace media::domain
