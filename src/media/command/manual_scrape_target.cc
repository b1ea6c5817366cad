/*
 * Checks a manual match before anything is fetched: first the ids and bindings by themselves, then
 * each row from the store. The outcome is a request that holds the trimmed TMDB id and the rows as
 * read. ManualScrapeSourceOf is the common gate for rows, used here on the first read and again by
 * the match on the row under its lock.
 */
#include "media/command/manual_scrape_target.h"

#include <fmt/format.h>

#include <set>

#include "media/command/error_detail.h"
#include "util/text.h"

namespace media::command {

util::Result<std::string> ValidateManualScrapeTMDBID(std::string_view kind, const std::string& id) {
  std::string trimmed(util::TrimSpace(id));
  // Parsed only to prove it is a number; the trimmed text is what goes on, so " 42 " becomes "42"
  // and "tt42" is refused.
  if (!util::ParseUint64(trimmed)) {
    return util::Fail(ErrorWithDetail(kErrInvalidManualScrapeTarget, fmt::format("invalid {} tmdb id: {}", kind, id)));
  }
  return trimmed;
}

util::Status ValidateManualScrapeTVBindings(int season_number, const std::vector<ManualScrapeTVBinding>& bindings) {
  // Season 0 is refused along with negative numbers.
  if (season_number <= 0) return util::Fail(fmt::format("invalid season number: {}", season_number));
  if (bindings.empty()) return util::Fail(kErrManualScrapeBindingsEmpty);
  // Within one request a row takes one episode and an episode takes one row: media 7 bound to
  // episodes 1 and 2 fails on the media id, media 7 and 8 both bound to episode 1 fail on the
  // episode.
  std::set<uint64_t> media_ids;
  std::set<int> episodes;
  for (const auto& binding : bindings) {
    if (binding.MediaID == 0) return util::Fail(fmt::format("invalid media id: {}", binding.MediaID));
    if (binding.EpisodeNumber < 1) return util::Fail(fmt::format("invalid episode number: {}", binding.EpisodeNumber));
    if (!media_ids.insert(binding.MediaID).second) {
      return util::Fail(ErrorWithDetail(kErrDuplicateManualScrapeMedia, std::to_string(binding.MediaID)));
    }
    if (!episodes.insert(binding.EpisodeNumber).second) {
      return util::Fail(ErrorWithDetail(kErrDuplicateManualScrapeEpisode, std::to_string(binding.EpisodeNumber)));
    }
  }
  return util::Ok();
}

util::Status ValidateManualScrapeSourceItem(const domain::MediaItem& item) {
  if (domain::IsFileBackedItemType(item.ItemType)) return util::Ok();
  return util::Fail(ErrorWithDetail(kErrUnsupportedManualScrapeItemType, item.ItemType));
}

util::Result<domain::MediaItem> ManualScrapeSourceOf(util::Result<domain::MediaItem> row) {
  // A failed lookup passes through with its own error, so callers can wrap the read directly and
  // test one result.
  if (!row) return row;
  if (auto valid = ValidateManualScrapeSourceItem(*row); !valid) return util::Fail(valid.error());
  return row;
}

util::Result<ManualScrapeMovieRequest> CheckManualScrapeMovie(store::Store& st, const std::string& user_id,
                                                              uint64_t media_id, const std::string& movie_id) {
  auto tmdb_id = ValidateManualScrapeTMDBID("movie", movie_id);
  if (!tmdb_id) return util::Fail(tmdb_id.error());
  auto row = ManualScrapeSourceOf(st.GetMediaByID(user_id, media_id));
  if (!row) return util::Fail(row.error());
  return ManualScrapeMovieRequest{std::move(*row), std::move(*tmdb_id)};
}

util::Result<ManualScrapeTVSeasonRequest> CheckManualScrapeTVSeason(
    store::Store& st, const std::string& user_id, const std::string& series_id, int season_number,
    const std::vector<ManualScrapeTVBinding>& bindings) {
  auto tmdb_id = ValidateManualScrapeTMDBID("series", series_id);
  if (!tmdb_id) return util::Fail(tmdb_id.error());
  // Checked before the first read, so a malformed request costs no query.
  if (auto valid = ValidateManualScrapeTVBindings(season_number, bindings); !valid) return util::Fail(valid.error());
  ManualScrapeTVSeasonRequest request{std::move(*tmdb_id), season_number, bindings, {}};
  for (const auto& binding : bindings) {
    auto row = ManualScrapeSourceOf(st.GetMediaByID(user_id, binding.MediaID));
    if (!row) return util::Fail(row.error());
    // Appended in binding order, which the match relies on when it pairs rows and bindings by
    // index.
    request.Reads.push_back(std::move(*row));
  }
  return request;
}

}  // namespace media::command
