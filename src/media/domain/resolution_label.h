#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/domain/tracks.h"

namespace media::domain {

// One step of the resolution labels: reached when either dimension is at
// least its threshold.
struct ResolutionThreshold {
  int64_t width;
  int64_t height;
  const char* label;
};

// The steps from the largest down; the label that the catalogue stores on
// each row (its migrations) follows the same steps.
const std::vector<ResolutionThreshold>& ResolutionThresholds();

// "8K", "4K", "2K", "1080P", "720P", "480P", or "WxH" below those; one
// dimension reaching a threshold is enough. Empty when both are <= 0.
std::string ResolveMediaResolutionLabel(int64_t width, int64_t height);
// The label of the largest width and the largest height among the tracks.
std::string ResolveMediaTrackResolutionLabel(const std::vector<MediaVideoInfo>& tracks);

}  // namespace media::domain
