#pragma once

#include <string_view>

#include "mediameta/model/credits.h"
#include "mediameta/model/metadata.h"
#include "mediameta/model/person_info.h"
#include "mediameta/tmdb/webapi/credits.h"
#include "mediameta/tmdb/webapi/movie.h"
#include "mediameta/tmdb/webapi/person.h"
#include "mediameta/tmdb/webapi/tv.h"

namespace mediameta::tmdb {

// Pure mappings of TMDB answers into the metadata model. `region` is the
// region preferred for the content rating (of the request language).

model::Metadata mapMovieMetadata(const webapi::MovieDetails& movie, std::string_view region);
model::Metadata mapTVMetadata(const webapi::TVDetails& series, std::string_view region);
model::Metadata mapTVSeasonMetadata(const webapi::TVDetails& series, const webapi::TVSeasonDetails& season,
                                    std::string_view region);
model::Metadata mapTVEpisodeMetadata(const webapi::TVDetails& series, const webapi::TVEpisodeDetails& episode,
                                     std::string_view region);

model::CreditsInfo mapMovieCredits(const webapi::Credits& credits);
model::CreditsInfo mapTVCredits(const webapi::Credits& credits);
model::CreditsInfo mapTVSeasonCredits(const webapi::TVSeasonCredits& credits);
// The regular cast, then the guest stars.
model::CreditsInfo mapTVEpisodeCredits(const webapi::TVEpisodeCredits& credits);

model::PersonInfo mapPersonDetail(const webapi::PersonDetails& person);

}  // namespace mediameta::tmdb
