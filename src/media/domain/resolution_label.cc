/*
 * Turns pixel sizes into short labels by walking a table of steps and taking the first one that
 * either dimension reaches.
 */
#include "media/domain/resolution_label.h"

#include <fmt/format.h>

#include <algorithm>

namespace media::domain {

// The order matters: with a smaller step first, a 3840x2160 picture would stop there and never
// reach 4K.
const std::vector<ResolutionThreshold>& ResolutionThresholds() {
  static const std::vector<ResolutionThreshold> steps = {
      {7680, 4320, "8K"},    {3840, 2160, "4K"},  {2560, 1440, "2K"},
      {1920, 1080, "1080P"}, {1280, 720, "720P"}, {854, 480, "480P"},
  };
  return steps;
}

std::string ResolveMediaResolutionLabel(int64_t width, int64_t height) {
  if (width <= 0 && height <= 0) return "";
  for (const ResolutionThreshold& t : ResolutionThresholds()) {
    // A cropped 1920x800 film is 1080P by its width alone, and 1440x1080 is 1080P by its height.
    if (width >= t.width || height >= t.height) return t.label;
  }
  return fmt::format("{}x{}", width, height);
}

// Width and height may come from different tracks: 1920x800 and 1440x1080 are judged as 1920x1080.
// No tracks give 0 and 0, hence the empty label.
std::string ResolveMediaTrackResolutionLabel(const std::vector<MediaVideoInfo>& tracks) {
  int64_t width = 0, height = 0;
  for (const MediaVideoInfo& t : tracks) {
    width = std::max(width, t.Width);
    height = std::max(height, t.Height);
  }
  return ResolveMediaResolutionLabel(width, height);
}

}  // namespace media::domain
