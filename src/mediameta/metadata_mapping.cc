/*
 * Turns the scraper's results into the provider's own records. A file scrape goes through
 * mapProviderMetadata, which copies the parsed facts, adds the decision trace and then takes
 * either the TMDB record or a plain video titled by the file name. A scrape diagnosis reuses that
 * same path, while a fetch by id skips parsing and decision. The functions keep no state and work
 * only on their arguments.
 */
#include "mediameta/metadata_mapping.h"

#include <algorithm>

#include "util/slashpath.h"
#include "util/text.h"

namespace mediameta {
namespace {
namespace metadata_mapping_cc {

// Needs metadata.Parse filled beforehand, as the year is read from it. It replaces the kind and
// the "tmdb" source set by the caller and leaves Matched alone.
void buildVideoFallbackMetadata(Metadata& metadata, const std::string& path) {
  std::string title = buildFileDisplayTitle(path);
  metadata.Kind = model::kMediaKindVideo;
  metadata.Source = "file";
  metadata.Video = model::VideoInfo{.Title = title, .OriginalTitle = title, .ProductionYear = metadata.Parse.Year};
}

}  // namespace metadata_mapping_cc
}  // namespace

model::MediaKind mapMediaKind(const model::MediaKind& kind) {
  if (kind == model::kMediaKindTV || kind == model::kMediaKindMovie) return kind;
  return model::kMediaKindUnknown;
}

std::string buildFileDisplayTitle(const std::string& path) {
  std::string name(util::TrimSpace(util::BasePath(path)));
  // These names are no file names, so they give no title.
  if (name.empty() || name == "." || name == "/") return "";
  // Only the last dot counts: "Alien.1979.mkv" becomes "Alien.1979". A name such as ".mkv" becomes
  // empty.
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  // Cutting the extension can bare a blank, as in "Alien .mkv", hence the second trim.
  return std::string(util::TrimSpace(name));
}

std::vector<ScoreReason> mapScoreReasons(const std::vector<scraper::ScoreReason>& reasons) {
  std::vector<ScoreReason> out;
  for (const auto& reason : reasons) out.push_back({reason.Name, reason.Score});
  return out;
}

std::vector<CandidatePreview> mapCandidatePreviews(const std::vector<scraper::CandidateScoreResult>& ranked,
                                                   int limit) {
  std::vector<CandidatePreview> out;
  // This has to come before the cast below, where -1 would turn into a huge size and let the whole
  // list through.
  if (limit <= 0) return out;
  // With 5 ranked candidates and a limit of 3 this is 3; with 2 candidates it is 2.
  size_t n = std::min(ranked.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < n; ++i) {
    const tmdb::SearchCandidate& c = ranked[i].Candidate;
    out.push_back({.ID = c.ID,
                   .Title = c.Title,
                   .OriginalTitle = c.OriginalTitle,
                   .Score = ranked[i].Score,
                   .Rank = c.Rank,
                   .Year = c.ProductionYear,
                   .DurationSecond = c.DurationSecond,
                   .Reasons = mapScoreReasons(ranked[i].Reasons)});
  }
  return out;
}

DecisionInfo buildDecisionInfo(const scraper::MediaScrapeResult& result) {
  DecisionInfo info{.PreSearch = SearchDecision{.Score = result.SearchScore,
                                                .Threshold = result.SearchThreshold,
                                                .ShouldSearch = result.ShouldSearch,
                                                .Reasons = mapScoreReasons(result.ScoreReasons)}};
  // Without a best candidate there is nothing to judge, so PostMatch stays unset and only the
  // pre-search verdict is given.
  if (!result.PostMatch || !result.PostMatch->Best) return info;
  const scraper::PostMatchDecision& decision = *result.PostMatch;
  const scraper::CandidateScoreResult& best = *decision.Best;
  // Best 80 and second 65 give a gap of 15; a lone candidate with 80 gets its full score as the
  // gap.
  int gap = decision.SecondBest ? best.Score - decision.SecondBest->Score : best.Score;
  info.PostMatch = PostMatchDecision{.Accepted = decision.Accepted,
                                     .Score = best.Score,
                                     .Threshold = decision.Threshold,
                                     .ScoreGap = gap,
                                     .CandidateID = best.Candidate.ID,
                                     .CandidateTitle = best.Candidate.Title,
                                     .Reasons = mapScoreReasons(best.Reasons),
                                     .Candidates = mapCandidatePreviews(decision.Ranked, 3)};
  return info;
}

Metadata mapProviderMetadata(const scraper::MediaScrapeResult& result, const std::string& path) {
  Metadata metadata{.Kind = model::kMediaKindUnknown, .Matched = result.Matched, .Source = "tmdb"};
  // The cast assigns just the base part, so RawName has to be set separately.
  static_cast<model::ParseInfoCore&>(metadata.Parse) = result.Candidate;
  metadata.Parse.RawName = path;
  // Done before the fallback can return, so a file without a TMDB record also carries the trace
  // that explains why.
  metadata.Decision = buildDecisionInfo(result);
  if (!result.Metadata) {
    metadata_mapping_cc::buildVideoFallbackMetadata(metadata, path);
    return metadata;
  }
  // The title that was searched for replaces the parsed one; when it is empty the parsed title
  // stays. The fallback above never gets here and keeps its parsed title.
  if (!result.SearchTitle.empty()) metadata.Parse.Title = result.SearchTitle;
  metadata.Kind = mapMediaKind(result.Metadata->Kind);
  metadata.Movie = result.Metadata->Movie;
  metadata.TV = result.Metadata->TV;
  return metadata;
}

Metadata mapTMDBMetadata(const model::Metadata& tmdb_metadata) {
  // There is no file behind a fetch by id, so Parse keeps its defaults and Decision stays unset.
  return {.Kind = mapMediaKind(tmdb_metadata.Kind),
          .Matched = true,
          .Movie = tmdb_metadata.Movie,
          .TV = tmdb_metadata.TV,
          .Source = "tmdb"};
}

PreSearchDiagnosis buildPreSearchDiagnosis(const scraper::MediaPreSearchDiagnosis& d, const std::string& path) {
  PreSearchDiagnosis out{.Parsed = d.Parsed,
                         .SearchStrategy = d.SearchStrategy,
                         .Titles = d.Titles,
                         .PreSearch = {.Score = d.SearchScore,
                                       .Threshold = d.SearchThreshold,
                                       .ShouldSearch = d.ShouldSearch,
                                       .Reasons = mapScoreReasons(d.ScoreReasons)}};
  // As in mapProviderMetadata, the shared facts go into the base part and the caller's path is
  // added after.
  static_cast<model::ParseInfoCore&>(out.Parse) = d.Candidate;
  out.Parse.RawName = path;
  return out;
}

ScrapeDiagnosis buildScrapeDiagnosis(const scraper::MediaScrapeDiagnosis& d, const std::string& path) {
  // The metadata is built by mapProviderMetadata, so a diagnosis shows the same fallback, title
  // and trace as a normal scrape.
  return {.Parsed = d.Parsed,
          .SearchStrategy = d.SearchStrategy,
          .Titles = d.Titles,
          .Metadata = mapProviderMetadata(d.Result, path),
          .Error = d.Error};
}

}  // namespace mediameta
