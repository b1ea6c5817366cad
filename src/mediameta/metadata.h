#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediameta/model/media_kind.h"
#include "mediameta/model/movie_info.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/model/tv_info.h"
#include "mediameta/model/video_info.h"
#include "util/json.h"
#include "util/json_record.h"

namespace mediameta {

// One named contribution to a pre-search or post-match score.
struct ScoreReason {
  std::string Name;
  int64_t Score = 0;
};

// The parsed facts of a file with the path as the caller gave it.
struct ParseInfo : model::ParseInfoCore {
  std::string RawName;
};

// The pre-search verdict: is a TMDB search worth it.
struct SearchDecision {
  int64_t Score = 0;
  int64_t Threshold = 0;
  bool ShouldSearch = false;
  std::vector<ScoreReason> Reasons;
};

// One ranked candidate of the post-match decision.
struct CandidatePreview {
  std::string ID;
  std::string Title;
  std::string OriginalTitle;
  int64_t Score = 0;
  int64_t Rank = 0;
  int64_t Year = 0;
  int64_t DurationSecond = 0;
  std::vector<ScoreReason> Reasons;
};

// The verdict on the best TMDB candidate, with the first three ranked.
struct PostMatchDecision {
  bool Accepted = false;
  int64_t Score = 0;
  int64_t Threshold = 0;
  int64_t ScoreGap = 0;
  std::string CandidateID;
  std::string CandidateTitle;
  std::vector<ScoreReason> Reasons;
  std::vector<CandidatePreview> Candidates;
};

// The decision trace of a file scrape.
struct DecisionInfo {
  std::optional<SearchDecision> PreSearch;
  std::optional<PostMatchDecision> PostMatch;
};

// The metadata provider's answer for one file or TMDB id: a TMDB film or
// series record, or a plain video titled by its file name.
struct Metadata {
  model::MediaKind Kind;
  bool Matched = false;
  ParseInfo Parse;
  std::optional<model::VideoInfo> Video;
  std::optional<model::MovieInfo> Movie;
  std::optional<model::TVInfo> TV;
  std::string Source;
  std::optional<DecisionInfo> Decision;
};

util::Record<ScoreReason> DescribeRecord(util::TypeTag<ScoreReason>);
util::Record<ParseInfo> DescribeRecord(util::TypeTag<ParseInfo>);
util::Record<SearchDecision> DescribeRecord(util::TypeTag<SearchDecision>);
util::Record<CandidatePreview> DescribeRecord(util::TypeTag<CandidatePreview>);
util::Record<PostMatchDecision> DescribeRecord(util::TypeTag<PostMatchDecision>);
util::Record<DecisionInfo> DescribeRecord(util::TypeTag<DecisionInfo>);
util::Record<Metadata> DescribeRecord(util::TypeTag<Metadata>);

}  // namespace mediameta
