#pragma once

#include <string>
#include <string_view>

#include "medianame/model/parse_context.h"

namespace medianame::rules {

// The composition of the episode rule, run once after the local pass: the
// context, parent-folder, bracket, range and fallback steps, in that order.
// Each step reads what the steps before it recorded.
void ApplyEpisodeCompose(model::ParseContext& ctx);

void ApplyEpisodeContextCompose(model::ParseContext& ctx);
void ApplyEpisodeParentCompose(model::ParseContext& ctx);
void ApplyEpisodeBracketCompose(model::ParseContext& ctx);
void ApplyEpisodeRangeCompose(model::ParseContext& ctx);
void ApplyEpisodeFallbackCompose(model::ParseContext& ctx);

// A folder named as a title followed by an episode range ("Show 01-12").
struct RangePack {
  std::string Title;
  int First = 0;
  int Last = 0;
  bool Ok = false;
};
RangePack ParseParentTitleRangePack(const model::Segment& parent, int year);

// The bounds of a folder that is a bare range or holds "N-M" as two tokens.
struct RangeBounds {
  int First = 0;
  int Last = 0;
  bool Ok = false;
};
RangeBounds ParentRangeBounds(const model::Segment& parent);

// Series title comparisons of the parent-folder steps.
std::string ComposeComparableSeriesTitle(std::string_view title);
bool SameSeriesWithoutVersionNoise(std::string_view a, std::string_view b);
bool HasExplicitSeriesVersionNoise(std::string_view title);
bool MatchesNearestSeriesTitle(std::string_view a, std::string_view b);
bool MatchesRelaxedIndexedParentTitle(std::string_view a, std::string_view b);
bool SameIndexedEntryTitle(std::string_view a, std::string_view b);
bool ParentStartsWithEpisodeNumber(std::string_view parent_title, std::string_view number);
bool LooksLikeMovieEditionParent(std::string_view text);

// A bare number of the composition steps: a bare number that is no
// reasonable year.
bool IsComposeBareNumber(std::string_view text, int year);
// Token t is masked by a rule other than the episode steps: a number claimed
// that way (the 264 of H.264) is never an episode.
bool IsClaimedOutsideEpisodes(const model::ParseContext& ctx, int segment, int t);
// A compose bare number at token t that no other rule claimed.
bool IsFreeComposeBareNumber(const model::ParseContext& ctx, const model::Segment& seg, int t);

}  // namespace medianame::rules
