#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/text.h"

namespace media::command {

// A selected subtitle or audio track that the item does not have.
inline constexpr util::ErrorId kErrSelectedTrackNotFound{"selected track not found"};

// A selected track id, trimmed: absent, empty (no choice), `extra` when
// given, or the id of one of `tracks`; otherwise "<kind> not found: <id>".
template <typename Track>
util::Result<std::optional<std::string>> validateSelectedTrackID(const std::optional<std::string>& id,
                                                                 const std::vector<Track>& tracks,
                                                                 std::string_view extra, std::string_view kind) {
  if (!id) return std::nullopt;
  std::string trimmed(util::TrimSpace(*id));
  if (trimmed.empty() || (!extra.empty() && trimmed == extra)) return trimmed;
  for (const auto& track : tracks) {
    if (track.GetID() == trimmed) return trimmed;
  }
  return util::Fail(util::Error(fmt::format("{} not found: {}", kind, trimmed), kErrSelectedTrackNotFound));
}

}  // namespace media::command
