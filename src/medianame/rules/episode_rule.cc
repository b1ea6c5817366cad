/*
 * Applies the local episode pass segment by segment.
 */
#include "medianame/rules/episode_rule.h"

namespace medianame::rules {

void EpisodeRule::Apply(model::ParseContext& ctx) const {
  // The callee must not resize ctx.Segments mid-loop.
  for (const model::Segment& seg : ctx.Segments) ApplyEpisodeLocalSegment(ctx, seg);
}

}  // namespace medianame::rules
