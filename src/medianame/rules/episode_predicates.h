#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::rules {

// Shared questions of the episode rule's steps. All are pure: they read the
// context, a segment and token indices and record nothing. `year` is the
// current calendar year wherever a reasonable year is tested.

// Segments.
const model::Segment& FileSegment(const model::ParseContext& ctx);
bool ImmediateParentSegment(const model::ParseContext& ctx, const model::Segment& file, const model::Segment** parent);
bool HasSeasonContext(const model::ParseContext& ctx, int index);

// Evidence lookups within segment s.
bool HasYearAfter(const model::ParseContext& ctx, int s, int t);
bool HasYearEvidenceAt(const model::ParseContext& ctx, int s, int t);
bool HasReleaseBefore(const model::ParseContext& ctx, int s, int t);
// A release fact before t that ends the title: not an edition or language
// word, not inside a bracket block ("Mary Jane (DVD) - 01").
bool HasTitleEndingReleaseBefore(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasReleaseAfter(const model::ParseContext& ctx, int s, int t);
// Token t lies in the release tail: a year past the first token, or a
// release fact that ends the title, stands before it.
bool IsInReleaseTail(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasEpisodeEvidenceAt(const model::ParseContext& ctx, int s, int t);
bool HasSpecialEvidence(const model::ParseContext& ctx, int s);
bool HasReleaseOrYearEvidence(const model::ParseContext& ctx, int s);
int FirstFileTailBoundary(const model::ParseContext& ctx, const model::Segment& seg, int from);
bool HasStrongEpisodeEvidenceAtSegment(const model::ParseContext& ctx, int s);
bool HasAnyEpisodeEvidenceAtSegment(const model::ParseContext& ctx, int s);

// Bare numbers ("05", "12v2") and their value.
// The one to four digits of a text that is a bare number as it stands, else
// empty.
std::string_view BareNumberDigits(std::string_view text);
bool IsBareNumber(std::string_view text);
int BareNumberValue(std::string_view text);

// "S01E02", "s1e02-03", "S01E02E03v2", "S03E01E02E03": a text that is one season-episode
// token as it stands. parts gets the season digits, the episode digits and
// the range's last episode digits (empty without a range).
bool ParseSeasonEpisode(std::string_view text, std::array<std::string_view, 3>& parts);

// Segment titles.
std::vector<std::string> TokenTexts(const std::vector<model::Token>& tokens, int from, int to);
std::string JoinTokenTexts(const std::vector<model::Token>& tokens, int from, int to);
std::string VisibleSegmentTitle(const model::ParseContext& ctx, const model::Segment& seg);
std::string CleanedComposeParentTitle(const model::ParseContext& ctx, const model::Segment& seg);

// Token positions.
// A bare-number neighbour of token t; a plausible year, or a number across
// a spaced hyphen ("Show 2 - 03"), is none.
bool HasAdjacentNumericToken(const model::Segment& seg, int t, int year);
// The text between tokens t-1 and t ("" for t outside the segment).
std::string_view GapBefore(const model::Segment& seg, int t);
// The text between tokens t-1 and t holds " - ", "_-_" or ".-.".
bool HasSpacedHyphenBefore(const model::Segment& seg, int t);
bool InBracketBlock(const model::ParseContext& ctx, const model::Segment& seg, int t);
// "Title - 101 (01)": token t holds three digits whose last two the
// bracketed number after it repeats, a season and episode code.
bool IsSeasonCodeWithRepeatedEpisode(const model::ParseContext& ctx, const model::Segment& seg, int t);
// Some token follows t, and every one is END (or FINAL) or inside a bracket
// block.
bool HasOnlyBlocksOrEndAfter(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasTitleBefore(const model::Segment& seg, int count);
bool HasHyphenBeforeToken(const model::Segment& seg, int t);
bool HasPlainTitleAfter(const model::Segment& seg, int t, int year);
bool HasVisibleTitleTokenBetween(const model::Segment& seg, int a, int b, int year);
bool HasTitleBeforeRelease(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasBracketSceneContext(const model::ParseContext& ctx, const model::Segment& seg, int count);

// Tails: every token from t to the end.
bool HasOnlySiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasOnlyReleaseOrSiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasOnlyYearReleaseOrSiteNoiseTail(const model::ParseContext& ctx, const model::Segment& seg, int t);
bool HasOnlyAttachedEpisodeContinuationOrReleaseTail(const model::ParseContext& ctx, const model::Segment& seg, int t);

// Words.
bool IsSiteNoiseToken(const std::vector<model::Token>& tokens, int t);
bool IsTechFragmentToken(std::string_view text);
bool IsLikelyGroupPrefix(std::string_view text);
bool IsResolutionLikeEpisodeNumber(std::string_view text);
bool IsAttachedEpisodeContinuationToken(std::string_view text);
bool LooksLikeLeadingBracketGroupCandidate(std::string_view text);
bool LooksLikeTitleToken(std::string_view text, int year);
bool LooksLikeInterveningTitleToken(std::string_view text, int year);
bool LooksLikeEpisodeTitle(std::string_view text, int year);
bool LooksLikeAttachedEpisodeTitleSuffix(std::string_view text, int year);
bool LooksLikeComposePackagingToken(std::string_view text);
bool LooksLikePackagingOnlyTitle(std::string_view text);
bool IsGenericComposeParentTitle(std::string_view text);
// Fields of a text cut at white space and at . _ - brackets , : ; | / \.
std::vector<std::string_view> TitleFields(std::string_view text);

// Title comparison.
std::string ComparableEpisodeSeriesTitle(std::string_view text);
bool SameEpisodeSeriesTitle(std::string_view a, std::string_view b);
bool ContainsEpisodeSeriesTitle(std::string_view a, std::string_view b);

// Collection folders and parent seasons.
bool CollectionCountTailStart(const model::Segment& seg, int* start);
bool LooksLikeCollectionMetaToken(std::string_view text);
bool IsPureCJKSeasonToken(std::string_view text);
bool IsCollectionMetaOnlySegment(const model::Segment& seg);
bool LooksLikeCollectionParentTitle(std::string_view text);
struct ParentSeason {
  int Season = 0;
  std::string Title;
  bool Ok = false;
};
ParentSeason AttachedArabicParentSeason(std::string_view text, int year);

}  // namespace medianame::rules
