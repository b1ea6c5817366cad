/*
 * Converts TMDB answers into the metadata model without loading anything. The three series
 * mappings start from SeriesFields and then set what belongs to their level, so the order matters:
 * later lines read or overwrite what SeriesFields stored. Where a season or an episode lacks a
 * value, several fields fall back to the series. Credits are mapped row by row, with full rows for
 * movies and whole series and shorter ones for seasons and episodes. Texts are trimmed and image
 * paths go through imageURL, which gives an empty address for a blank path.
 */
#include "mediameta/tmdb/mapping.h"

#include <fmt/format.h>

#include "mediameta/tmdb/image_url.h"
#include "mediameta/tmdb/mapping_rules.h"
#include "util/text.h"

namespace mediameta::tmdb {
namespace {
namespace mapping_cc {

// The series-wide fields every level of a series repeats.
model::TVInfo SeriesFields(const webapi::TVDetails& s, std::string_view region) {
  // The region affects only the content rating. Level, Overview, VoteAverage and TMDBID are left
  // out because each caller sets its own; the poster, backdrop and vote count set here are
  // starting values that a level may replace.
  model::TVInfo tv;
  tv.SeriesTitle = util::TrimmedCopy(s.name);
  tv.OriginalTitle = util::TrimmedCopy(s.original_name);
  tv.Genres = pickGenreNames(s.genres);
  tv.Regions = pickRegionCodes(s.production_countries, s.origin_country);
  tv.Language = pickTVLanguage(s);
  tv.ContentRating = pickTVContentRating(s, region);
  tv.Status = util::TrimmedCopy(s.status);
  tv.FirstAirDate = util::TrimmedCopy(s.first_air_date);
  tv.LastAirDate = util::TrimmedCopy(s.last_air_date);
  tv.VoteCount = s.vote_count;
  tv.Popularity = s.popularity;
  tv.TMDBSeriesID = std::to_string(s.id);
  tv.PosterURL = imageURL(s.poster_path);
  tv.BackdropURL = imageURL(s.backdrop_path);
  return tv;
}

// Leaves the movie part empty and always fills the TV part, which the client relies on when it
// stores credits through meta.TV.
model::Metadata TV(model::TVInfo tv) { return model::Metadata{model::kMediaKindTV, std::nullopt, std::move(tv)}; }

model::CastInfo FullCast(const webapi::CastCredit& c) {
  model::CastInfo cast;
  cast.TMDBID = std::to_string(c.id);
  cast.CreditID = util::TrimmedCopy(c.credit_id);
  cast.Name = util::TrimmedCopy(c.name);
  cast.OriginalName = util::TrimmedCopy(c.original_name);
  cast.Gender = c.gender;
  cast.KnownForDepartment = util::TrimmedCopy(c.known_for_department);
  cast.ProfileURL = imageURL(c.profile_path);
  cast.Popularity = c.popularity;
  cast.Character = util::TrimmedCopy(c.character);
  cast.Order = c.order;
  return cast;
}

model::CrewInfo FullCrew(const webapi::CrewCredit& c) {
  model::CrewInfo crew;
  crew.TMDBID = std::to_string(c.id);
  crew.CreditID = util::TrimmedCopy(c.credit_id);
  crew.Name = util::TrimmedCopy(c.name);
  crew.OriginalName = util::TrimmedCopy(c.original_name);
  crew.Gender = c.gender;
  crew.KnownForDepartment = util::TrimmedCopy(c.known_for_department);
  crew.ProfileURL = imageURL(c.profile_path);
  crew.Popularity = c.popularity;
  crew.Department = util::TrimmedCopy(c.department);
  crew.Job = util::TrimmedCopy(c.job);
  return crew;
}

// Sets fewer fields than FullCast: OriginalName, KnownForDepartment and Popularity keep the
// defaults of CastInfo. A reader of season or episode credits must not expect them.
model::CastInfo EpisodeCast(const webapi::EpisodeCastCredit& c) {
  model::CastInfo cast;
  cast.TMDBID = std::to_string(c.id);
  cast.CreditID = util::TrimmedCopy(c.credit_id);
  cast.Name = util::TrimmedCopy(c.name);
  cast.Gender = c.gender;
  cast.ProfileURL = imageURL(c.profile_path);
  cast.Character = util::TrimmedCopy(c.character);
  cast.Order = c.order;
  return cast;
}

model::CrewInfo EpisodeCrew(const webapi::EpisodeCrewCredit& c) {
  model::CrewInfo crew;
  crew.TMDBID = std::to_string(c.id);
  crew.CreditID = util::TrimmedCopy(c.credit_id);
  crew.Name = util::TrimmedCopy(c.name);
  crew.Gender = c.gender;
  crew.ProfileURL = imageURL(c.profile_path);
  crew.Department = util::TrimmedCopy(c.department);
  crew.Job = util::TrimmedCopy(c.job);
  return crew;
}

// Appends instead of replacing, so several source lists can be gathered in one output, as
// mapTVEpisodeCredits does for its cast.
template <typename Out, typename In, typename Map>
void AppendMapped(std::vector<Out>& out, const std::vector<In>& in, Map map) {
  for (const In& row : in) out.push_back(map(row));
}

}  // namespace mapping_cc
}  // namespace

model::Metadata mapMovieMetadata(const webapi::MovieDetails& f, std::string_view region) {
  model::MovieInfo m;
  m.Title = util::TrimmedCopy(f.title);
  m.OriginalTitle = util::TrimmedCopy(f.original_title);
  m.Overview = util::TrimmedCopy(f.overview);
  m.Genres = pickGenreNames(f.genres);
  m.Regions = pickRegionCodes(f.production_countries, f.origin_country);
  m.Adult = f.adult;
  m.Language = pickLanguage(f);
  m.ContentRating = pickContentRating(f, region);
  m.Status = util::TrimmedCopy(f.status);
  m.ReleaseDate = util::TrimmedCopy(f.release_date);
  m.ProductionYear = parseYearFromDate(f.release_date);
  m.DurationSecond = runtimeSeconds(f.runtime);
  m.VoteAverage = f.vote_average;
  m.VoteCount = f.vote_count;
  m.Popularity = f.popularity;
  m.TMDBID = std::to_string(f.id);
  m.PosterURL = imageURL(f.poster_path);
  m.BackdropURL = imageURL(f.backdrop_path);
  // The values stand in the order kind, movie, TV; exactly one of the two parts is filled.
  return model::Metadata{model::kMediaKindMovie, std::move(m), std::nullopt};
}

model::Metadata mapTVMetadata(const webapi::TVDetails& s, std::string_view region) {
  model::TVInfo tv = mapping_cc::SeriesFields(s, region);
  tv.Level = model::kTVLevelSeries;
  tv.Overview = util::TrimmedCopy(s.overview);
  tv.ReleaseDate = tv.FirstAirDate;
  tv.ProductionYear = parseYearFromDate(s.first_air_date);
  // The first positive run time stands for the whole series: {0, 45, 60} uses 45. Without one,
  // DurationSecond keeps its default.
  for (int64_t minutes : s.episode_run_time) {
    if (minutes > 0) {
      tv.DurationSecond = runtimeSeconds(minutes);
      break;
    }
  }
  tv.VoteAverage = s.vote_average;
  tv.TMDBID = tv.TMDBSeriesID;
  return mapping_cc::TV(std::move(tv));
}

model::Metadata mapTVSeasonMetadata(const webapi::TVDetails& s, const webapi::TVSeasonDetails& t,
                                    std::string_view region) {
  model::TVInfo tv = mapping_cc::SeriesFields(s, region);
  tv.Level = model::kTVLevelSeason;
  tv.Overview = util::TrimmedCopy(t.overview);
  if (tv.Overview.empty()) tv.Overview = util::TrimmedCopy(s.overview);
  tv.ReleaseDate = util::TrimmedCopy(t.air_date);
  if (tv.ReleaseDate.empty()) tv.ReleaseDate = tv.FirstAirDate;
  // The year falls back separately from the date. A season date that is not blank but yields no
  // year stays in ReleaseDate, while ProductionYear comes from the first air date of the series.
  tv.ProductionYear = parseYearFromDate(t.air_date);
  if (tv.ProductionYear == 0) tv.ProductionYear = parseYearFromDate(s.first_air_date);
  // The first episode with a known runtime gives the season's duration; episodes without one are
  // passed over.
  for (const webapi::TVEpisodeDetails& episode : t.episodes) {
    if (episode.runtime > 0) {
      tv.DurationSecond = runtimeSeconds(episode.runtime);
      break;
    }
  }
  tv.SeasonNumber = t.season_number;
  // The loaded episode list wins over the count in the series details: 8 listed episodes give 8
  // even if the series says 10. Only an empty list leads to the lookup.
  tv.SeasonEpisodeCount =
      !t.episodes.empty() ? static_cast<int64_t>(t.episodes.size()) : seasonEpisodeCountByNumber(s, t.season_number);
  // An average of 0 counts as no rating, so a season at 0 in a series at 7.5 gets 7.5. VoteCount
  // still is that of the series.
  tv.VoteAverage = t.vote_average > 0 ? t.vote_average : s.vote_average;
  // TMDBID names the item of this level, here the season; TMDBSeriesID keeps the series ID from
  // SeriesFields.
  tv.TMDBID = std::to_string(t.id);
  tv.TMDBSeasonID = tv.TMDBID;
  // Held in a local first, so that a season without a poster keeps the series poster already in
  // place.
  std::string poster = imageURL(t.poster_path);
  if (!poster.empty()) tv.PosterURL = poster;
  return mapping_cc::TV(std::move(tv));
}

model::Metadata mapTVEpisodeMetadata(const webapi::TVDetails& s, const webapi::TVEpisodeDetails& e,
                                     std::string_view region) {
  model::TVInfo tv = mapping_cc::SeriesFields(s, region);
  tv.Level = model::kTVLevelEpisode;
  tv.EpisodeTitle = util::TrimmedCopy(e.name);
  // Builds a title from the numbers: series "Show", season 1, episode 3 gives "Show S01E03". Two
  // digits are a minimum, so episode 100 gives "E100".
  if (tv.EpisodeTitle.empty())
    tv.EpisodeTitle = fmt::format("{} S{:02d}E{:02d}", s.name, e.season_number, e.episode_number);
  tv.Overview = util::TrimmedCopy(e.overview);
  tv.ReleaseDate = util::TrimmedCopy(e.air_date);
  if (tv.ReleaseDate.empty()) tv.ReleaseDate = tv.FirstAirDate;
  // ReleaseDate may already hold the series date here. The second attempt matters when the
  // episode's own date has text but no usable year.
  tv.ProductionYear = parseYearFromDate(tv.ReleaseDate);
  if (tv.ProductionYear == 0) tv.ProductionYear = parseYearFromDate(s.first_air_date);
  tv.DurationSecond = runtimeSeconds(e.runtime);
  tv.SeasonNumber = e.season_number;
  tv.EpisodeNumber = e.episode_number;
  // The episode carries only its season number, so the season's episode count and, below, its ID
  // are looked up in the series details.
  tv.SeasonEpisodeCount = seasonEpisodeCountByNumber(s, e.season_number);
  // Taken as received, without the fallback to the series average that a season has.
  tv.VoteAverage = e.vote_average;
  tv.VoteCount = e.vote_count;
  tv.TMDBID = std::to_string(e.id);
  tv.TMDBEpisodeID = tv.TMDBID;
  tv.TMDBSeasonID = findSeasonIDByNumber(s, e.season_number);
  tv.BackdropURL = imageURL(e.still_path);
  return mapping_cc::TV(std::move(tv));
}

model::CreditsInfo mapMovieCredits(const webapi::Credits& credits) {
  model::CreditsInfo out;
  mapping_cc::AppendMapped(out.Cast, credits.cast, mapping_cc::FullCast);
  mapping_cc::AppendMapped(out.Crew, credits.crew, mapping_cc::FullCrew);
  return out;
}

// Series credits arrive in the same type as movie credits, so the movie mapping serves both.
model::CreditsInfo mapTVCredits(const webapi::Credits& credits) { return mapMovieCredits(credits); }

model::CreditsInfo mapTVSeasonCredits(const webapi::TVSeasonCredits& credits) {
  model::CreditsInfo out;
  mapping_cc::AppendMapped(out.Cast, credits.cast, mapping_cc::EpisodeCast);
  mapping_cc::AppendMapped(out.Crew, credits.crew, mapping_cc::EpisodeCrew);
  return out;
}

model::CreditsInfo mapTVEpisodeCredits(const webapi::TVEpisodeCredits& credits) {
  model::CreditsInfo out;
  mapping_cc::AppendMapped(out.Cast, credits.cast, mapping_cc::EpisodeCast);
  // Order is copied from each row and not renumbered across the two lists, so the position in Cast
  // is what keeps guests behind the regular cast.
  mapping_cc::AppendMapped(out.Cast, credits.guest_stars, mapping_cc::EpisodeCast);
  mapping_cc::AppendMapped(out.Crew, credits.crew, mapping_cc::EpisodeCrew);
  return out;
}

model::PersonInfo mapPersonDetail(const webapi::PersonDetails& p) {
  model::PersonInfo person;
  person.TMDBID = std::to_string(p.id);
  person.Name = util::TrimmedCopy(p.name);
  // Person details are mapped from one name only, so the original name repeats it; Name must be
  // set before this line.
  person.OriginalName = person.Name;
  for (const std::string& name : p.also_known_as) {
    std::string trimmed = util::TrimmedCopy(name);
    // Blank aliases are dropped, while repeated ones stay in the received order.
    if (!trimmed.empty()) person.AlsoKnownAs.push_back(std::move(trimmed));
  }
  person.Gender = p.gender;
  person.KnownForDepartment = util::TrimmedCopy(p.known_for_department);
  person.ProfileURL = imageURL(p.profile_path);
  person.Popularity = p.popularity;
  person.Biography = util::TrimmedCopy(p.biography);
  person.Birthday = util::TrimmedCopy(p.birthday);
  person.Deathday = util::TrimmedCopy(p.deathday);
  person.PlaceOfBirth = util::TrimmedCopy(p.place_of_birth);
  person.IMDbID = util::TrimmedCopy(p.imdb_id);
  person.Homepage = util::TrimmedCopy(p.homepage);
  person.Adult = p.adult;
  return person;
}

}  // namespace mediameta::tmdb
