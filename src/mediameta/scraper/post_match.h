#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediameta/metacontext/directory_video.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/score_reason.h"
#include "mediameta/tmdb/search_candidate.h"
#include "mediaprobe/model/media_info.h"

namespace mediameta::scraper {

// What the candidates of one search title are scored against: the parsed
// year, season and episode, the probed duration (0 without probe) and the
// folder's video count (0 when unknown).
struct PostMatchScoreInput {
  std::string SearchTitle;
  model::ParseInfoCore Parse;
  mediaprobe::model::MediaInfo Video;
  metacontext::DirectoryVideoContext DirectoryVideo;
};

// One scored candidate: the total and its non-zero reasons in table order.
struct CandidateScoreResult {
  tmdb::SearchCandidate Candidate;
  int Score = 0;
  std::vector<ScoreReason> Reasons;
};

// The verdict on the candidates of one search title, best first. MinGap
// holds the lead the acceptance policy asked for.
struct PostMatchDecision {
  bool Accepted = false;
  int Threshold = 0;
  int MinGap = 0;
  std::optional<CandidateScoreResult> Best;
  std::optional<CandidateScoreResult> SecondBest;
  std::vector<CandidateScoreResult> Ranked;
};

}  // namespace mediameta::scraper
