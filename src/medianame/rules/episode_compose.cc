/*
 * Runs the episode rule: a local pass over each segment, then the composition steps that combine
 * its findings across the file and its folders.
 */
#include "medianame/rules/episode_compose.h"

#include "medianame/rules/episode_rule.h"

namespace medianame::rules {

void ApplyEpisodeCompose(model::ParseContext& ctx) {
  ApplyEpisodeContextCompose(ctx);
  ApplyEpisodeParentCompose(ctx);
  ApplyEpisodeBracketCompose(ctx);
  ApplyEpisodeRangeCompose(ctx);
  // Last, because its steps give way to, or build on, episodes already recorded.
  ApplyEpisodeFallbackCompose(ctx);
}

void EpisodeRule::Apply(model::ParseContext& ctx) const {
  for (const model::Segment& seg : ctx.Segments) ApplyEpisodeLocalSegment(ctx, seg);
  ApplyEpisodeCompose(ctx);
}

}  // namespace medianame::rules
