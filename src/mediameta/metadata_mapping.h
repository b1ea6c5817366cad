#pragma once

#include <string>
#include <vector>

#include "mediameta/diagnosis.h"
#include "mediameta/metadata.h"
#include "mediameta/scraper/media_scraper.h"
#include "mediameta/scraper/post_match.h"
#include "mediameta/scraper/scrape_result.h"

namespace mediameta {

// The provider's record of a scrape: the TMDB match with the search title as
// its title, or a plain video titled by the file name; with the decision trace.
Metadata mapProviderMetadata(const scraper::MediaScrapeResult& result, const std::string& path);
// The record of a fetch by TMDB id.
Metadata mapTMDBMetadata(const model::Metadata& metadata);
// "movie" and "tv" stay; everything else is "unknown".
model::MediaKind mapMediaKind(const model::MediaKind& kind);
// The file name without folders and extension, trimmed.
std::string buildFileDisplayTitle(const std::string& path);
DecisionInfo buildDecisionInfo(const scraper::MediaScrapeResult& result);
std::vector<CandidatePreview> mapCandidatePreviews(const std::vector<scraper::CandidateScoreResult>& ranked, int limit);
std::vector<ScoreReason> mapScoreReasons(const std::vector<scraper::ScoreReason>& reasons);

PreSearchDiagnosis buildPreSearchDiagnosis(const scraper::MediaPreSearchDiagnosis& diagnosis, const std::string& path);
ScrapeDiagnosis buildScrapeDiagnosis(const scraper::MediaScrapeDiagnosis& diagnosis, const std::string& path);

}  // namespace mediameta
