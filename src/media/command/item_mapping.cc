/*
 * Lays metadata from a match over a media item. For most fields an empty text or a number not
 * above zero means unknown and leaves the item's value, so a sparse source does not wipe a fuller
 * one. The adult flag, the item type and the TV relation ids do not follow that rule. For TV, the
 * level decides the type, title and ids the item receives.
 */
#include "media/command/item_mapping.h"

#include "mediaprobe/lang/language_code.h"

namespace media::command {
namespace {
namespace item_mapping_cc {

void setText(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

// Zero counts as unknown: a vote average of 0 leaves a stored 7.4 in place.
template <typename T>
void setPositive(T& field, T value) {
  if (value > 0) field = value;
}

void setLanguage(std::string& field, const std::string& value) {
  // The check for empty text comes after normalizing, so a code that normalizes to nothing keeps
  // the old language.
  setText(field, mediaprobe::lang::NormalizeISO6391LanguageCode(value));
}

// The facts TMDB gives, each taken unless TMDB's is empty.
void mergeFacts(domain::MediaItem& item, const mediameta::model::TMDBFacts& facts) {
  // The same member pointer is applied to both objects, so a fact that Fields lists is copied
  // without a line of its own here.
  mediameta::model::TMDBFacts::Fields([&](const char*, auto member) {
    if (!(facts.*member).empty()) item.*member = facts.*member;
  });
}

// A duration already on the item wins: 3600 stays when the match says 2700, while 0 becomes 2700.
void setDuration(domain::MediaItem& item, int64_t seconds) {
  if (seconds > 0 && item.DurationSeconds < 1) item.DurationSeconds = seconds;
}

// The general TMDBID stands in for a missing series or season id only when the level says it is
// that id. An episode of season 20 in series 10 gets parent 20 and top 10; a season of that series
// gets 10 for both; a series keeps its ParentTmdbID.
void mergeTVRelationMetadata(domain::MediaItem& item, const mediameta::model::TVInfo& tv) {
  std::string series_id = tv.TMDBSeriesID;
  if (series_id.empty() && tv.Level == mediameta::model::kTVLevelSeries) series_id = tv.TMDBID;
  std::string season_id = tv.TMDBSeasonID;
  if (season_id.empty() && tv.Level == mediameta::model::kTVLevelSeason) season_id = tv.TMDBID;
  if (tv.Level == mediameta::model::kTVLevelSeason) {
    item.ParentTmdbID = series_id;
  } else if (tv.Level == mediameta::model::kTVLevelEpisode) {
    item.ParentTmdbID = season_id;
  }
  // Assigned even when empty, unlike the text fields, so a series id from an earlier match does
  // not linger.
  item.TopTmdbID = series_id;
}

}  // namespace item_mapping_cc
}  // namespace

std::vector<domain::MediaCastInfo> mapCastSources(const std::vector<mediameta::model::CastInfo>& cast) {
  std::vector<domain::MediaCastInfo> out;
  for (const auto& c : cast) {
    // Cast without a TMDB id is dropped; the rest keep their order.
    if (c.TMDBID.empty()) continue;
    out.push_back(domain::MediaCastInfo{
        .TmdbID = c.TMDBID,
        .CreditID = c.CreditID,
        .Name = c.Name,
        .OriginalName = c.OriginalName,
        .Gender = c.Gender,
        .KnownForDepartment = c.KnownForDepartment,
        .ProfileURL = c.ProfileURL,
        .Popularity = c.Popularity,
        .Character = c.Character,
        .Order = c.Order,
    });
  }
  return out;
}

void mergeMovieMetadata(domain::MediaItem& item, const mediameta::model::MovieInfo& movie) {
  item_mapping_cc::setText(item.Title, movie.Title);
  item_mapping_cc::setText(item.OriginalTitle, movie.OriginalTitle);
  item_mapping_cc::mergeFacts(item, movie);
  // A bool has no value for unknown, so the movie's flag replaces the item's every time.
  item.Adult = movie.Adult;
  item_mapping_cc::setLanguage(item.Language, movie.Language);
  item_mapping_cc::setText(item.ContentRating, movie.ContentRating);
  if (!movie.ReleaseDate.empty()) {
    item.ReleaseDate = movie.ReleaseDate;
    item.AirDate = movie.ReleaseDate;
  }
  item_mapping_cc::setPositive(item.ProductionYear, movie.ProductionYear);
  item_mapping_cc::setDuration(item, movie.DurationSecond);
  item_mapping_cc::setPositive(item.VoteAverage, movie.VoteAverage);
  item_mapping_cc::setText(item.TmdbID, movie.TMDBID);
  item_mapping_cc::setText(item.Poster, movie.PosterURL);
  item_mapping_cc::setText(item.Backdrop, movie.BackdropURL);
}

void mergeTVMetadata(domain::MediaItem& item, const mediameta::model::TVInfo& tv) {
  const bool episode = tv.Level == mediameta::model::kTVLevelEpisode;
  if (tv.Level == mediameta::model::kTVLevelSeason) {
    item.ItemType = domain::kMediaItemTypeSeason;
  } else if (episode) {
    item.ItemType = domain::kMediaItemTypeEpisode;
  } else {
    // Any level other than season or episode is treated as a series.
    item.ItemType = domain::kMediaItemTypeSeries;
  }
  // A season takes the series title; only an episode brings its own.
  item_mapping_cc::setText(item.Title, episode ? tv.EpisodeTitle : tv.SeriesTitle);
  item_mapping_cc::setText(item.OriginalTitle, tv.OriginalTitle);
  item_mapping_cc::mergeFacts(item, tv);
  item_mapping_cc::setText(item.ContentRating, tv.ContentRating);
  item_mapping_cc::setLanguage(item.Language, tv.Language);
  item_mapping_cc::setPositive(item.ProductionYear, tv.ProductionYear);
  // The release date wins, and the first air date fills in when there is none. The one chosen goes
  // into both date fields.
  const std::string& date = tv.ReleaseDate.empty() ? tv.FirstAirDate : tv.ReleaseDate;
  if (!date.empty()) {
    item.ReleaseDate = date;
    item.AirDate = date;
  }
  item_mapping_cc::setDuration(item, tv.DurationSecond);
  item_mapping_cc::setPositive(item.VoteAverage, tv.VoteAverage);
  // Zero leaves the item's number, but a negative number is taken, which setPositive would refuse.
  if (tv.SeasonNumber != 0) item.SeasonNumber = tv.SeasonNumber;
  item_mapping_cc::setPositive(item.EpisodeNumber, tv.EpisodeNumber);
  item_mapping_cc::setPositive(item.SeasonEpisodeCount, tv.SeasonEpisodeCount);
  if (episode) {
    // No other id stands in for a missing episode id, since it could be that of the season or
    // series.
    item_mapping_cc::setText(item.TmdbID, tv.TMDBEpisodeID);
  } else {
    // The most specific id comes first: a season with season id 20 and series id 10 gets 20, and
    // without a season id it would get 10.
    for (const std::string* id : {&tv.TMDBSeasonID, &tv.TMDBSeriesID, &tv.TMDBID}) {
      if (!id->empty()) {
        item.TmdbID = *id;
        break;
      }
    }
  }
  item_mapping_cc::mergeTVRelationMetadata(item, tv);
  item_mapping_cc::setText(item.Poster, tv.PosterURL);
  item_mapping_cc::setText(item.Backdrop, tv.BackdropURL);
}

// Fills in names and year only, leaving the item's type and TMDB ids as they were.
void mergeVideoFallbackMetadata(domain::MediaItem& item, const mediameta::model::VideoInfo& video) {
  item_mapping_cc::setText(item.Title, video.Title);
  item_mapping_cc::setText(item.OriginalTitle, video.OriginalTitle);
  item_mapping_cc::setPositive(item.ProductionYear, video.ProductionYear);
}

}  // namespace media::command
