#pragma once

#include <string_view>

#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::rules {

// Finds seasons, episodes and episode ranges: first in each segment alone,
// then by composing the file name with its folders.
class EpisodeRule : public Rule {
 public:
  void Apply(model::ParseContext& ctx) const override;
  std::string_view ID() const override { return rule_id::kEpisodeStructure; }
};

// The one operation through which every episode finding is recorded: an
// "episode" evidence on token t, an "episode_range" one when episode < end
// (strength minus 5), and a mask of the token under the rule, whose row gives
// the strength.
void AddEpisode(model::ParseContext& ctx, int segment, int token, const rule_id::RuleRow& rule, int episode, int end);

// The local pass over one segment.
void ApplyEpisodeLocalSegment(model::ParseContext& ctx, const model::Segment& seg);
void AddRangeContextSegment(model::ParseContext& ctx, const model::Segment& seg);

bool IsSeasonToken(const model::Segment& seg, int t);
int SeasonNumber(const std::vector<model::Token>& tokens, int t, int year);
int SeasonTokenEnd(const model::Segment& seg, int t);
int AttachedRomanSeasonNumber(std::string_view text, int year);
bool LooksLikeDateRangeContext(const model::Segment& seg, int t, std::string_view text, int year);
bool IsMonthDayRangeToken(std::string_view text);
// A numeral in decimal digits or Chinese numerals ("二十五" is 25).
int CJKNumber(std::string_view text);

bool LooksLikeEmbeddedEpisodeTitle(std::string_view prefix, std::string_view suffix, int year);
bool LooksLikeEmbeddedCJKEpisodeToken(std::string_view prefix, std::string_view suffix, int year);
bool ContainsEmbeddedCJKEpisodeMarker(std::string_view text);
bool HasEmbeddedCJKEpisodeBoundary(std::string_view prefix, std::string_view suffix);

}  // namespace medianame::rules
