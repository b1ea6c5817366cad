#pragma once

#include <string>

#include "mediameta/model/metadata.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/scrape_request.h"
#include "mediameta/tmdb/client.h"
#include "util/error.h"

namespace mediameta::scraper {

// Fetches of the episode a file holds in an accepted series. Where TMDB
// lacks the episode, the season stands in for it, and where it lacks the
// season too, the series as a virtual episode. Every answer is of kind "tv"
// at the episode level.

// Episode E of season S, or the fallbacks.
util::Result<model::Metadata> fetchTVEpisodeMetadataWithSeasonFallback(const tmdb::Client& client,
                                                                       const scrapeRequest& request,
                                                                       const std::string& series_id,
                                                                       const model::ParseInfoCore& parse);
// A file without season number: the season is resolved from the series'
// seasons and the file's siblings first.
util::Result<model::Metadata> fetchTVEpisodeMetadataWithoutSeason(const tmdb::Client& client,
                                                                  const scrapeRequest& request,
                                                                  const std::string& series_id,
                                                                  const model::ParseInfoCore& parse);
// Season S presented as episode E, with a virtual episode id.
util::Result<model::Metadata> fetchTVSeasonFallbackMetadata(const tmdb::Client& client, const scrapeRequest& request,
                                                            const std::string& series_id,
                                                            const model::ParseInfoCore& parse);
// The series presented as episode E of the virtual season S.
util::Result<model::Metadata> buildVirtualUnknownEpisodeMetadata(const tmdb::Client& client,
                                                                 const scrapeRequest& request,
                                                                 const std::string& series_id,
                                                                 const model::ParseInfoCore& parse);

}  // namespace mediameta::scraper
