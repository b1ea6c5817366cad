#pragma once

#include <string>

namespace mediameta::scraper {

// One named, non-zero contribution to a pre-search or post-match score.
struct ScoreReason {
  std::string Name;
  int Score = 0;

  bool operator==(const ScoreReason&) const = default;
};

}  // namespace mediameta::scraper
