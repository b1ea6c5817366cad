/*
 * Settles which season an episode belongs to when its name gives none. Explicit specials are
 * decided first, then TMDB's list is cut down to its numbered seasons, and a single one takes the
 * episode directly. With several, the episode numbers of same-titled files in the folder serve as
 * evidence: they show either absolute numbering across seasons or a first season running past its
 * listed count. When neither fits, the episode goes to the virtual unknown season.
 */
#include "mediameta/scraper/unknown_season.h"

#include <fcntl.h>

#include <algorithm>

#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/scraper/parse_input.h"
#include "mediameta/scraper/virtual_ids.h"
#include "util/dirpath.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace mediameta::scraper {
namespace {
namespace unknown_season_cc {

// Expects sorted numbers without duplicates: {1, 2, 3} passes, while {1, 3}, {2, 3} and an empty
// list fail.
bool isOneBasedContiguous(const std::vector<int64_t>& numbers) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != static_cast<int64_t>(i) + 1) return false;
  }
  return !numbers.empty();
}

// With 12 episodes in the first season, siblings 1 to 24 qualify, since 24 is a larger multiple of
// 12, but 1 to 20 do not. `formal` must not be empty.
bool looksLikeFirstSeasonOverflow(const std::vector<tmdb::TVSeasonSummary>& formal,
                                  const std::vector<int64_t>& siblings) {
  int64_t first_count = formal.front().EpisodeCount;
  if (first_count <= 0 || !isOneBasedContiguous(siblings)) return false;
  int64_t last = siblings.back();
  return last > first_count && last % first_count == 0;
}

}  // namespace unknown_season_cc
}  // namespace

// Sorted by season number because callers take the front as the first season and add up episode
// counts in order.
std::vector<tmdb::TVSeasonSummary> formalTVSeasons(const std::vector<tmdb::TVSeasonSummary>& seasons) {
  std::vector<tmdb::TVSeasonSummary> formal;
  std::copy_if(seasons.begin(), seasons.end(), std::back_inserter(formal),
               [](const tmdb::TVSeasonSummary& s) { return s.SeasonNumber >= 1; });
  std::stable_sort(formal.begin(), formal.end(),
                   [](const auto& a, const auto& b) { return a.SeasonNumber < b.SeasonNumber; });
  return formal;
}

bool sameParsedTitle(std::string_view a, std::string_view b) {
  return util::EqualFold(util::TrimSpace(a), util::TrimSpace(b));
}

// Every early exit returns the file's own episode, so the result is never empty and callers may
// read its last element.
std::vector<int64_t> collectSiblingUnknownEpisodes(const scrapeRequest& request, const model::ParseInfoCore& parse,
                                                   siblingFileCache& cache) {
  std::string path(util::TrimSpace(request.FilePath()));
  if (path.empty()) return {parse.Episode};
  // Siblings are parsed the way the file itself was: below the home, or
  // beside its parse path.
  std::string prefix = util::DirPath(resolveParseInput(request.Context(), path));
  // Listed from the home of the user the scrape runs for, one element at a
  // time: a link swapped in on the way cannot lead into another home.
  std::string user = metacontext::RequestingUserFromContext(request.Context());
  auto home = util::GetUserHomeDir(user);
  if (!home || !util::IsPathInDirectory(path, *home)) return {parse.Episode};
  auto folder = util::OpenInUserHome(user, util::TrimUserHomeDir(user, util::DirPath(path)), O_RDONLY | O_DIRECTORY);
  if (!folder) return {parse.Episode};
  auto files = cache.Files(folder->get(), prefix == "." ? "" : prefix);
  if (!files) return {parse.Episode};
  std::vector<int64_t> numbers;
  for (const siblingFile& file : **files) {
    // A file with a season number, or a special, says nothing about how the season-less episodes
    // are numbered, and another title belongs to another series.
    if (file.season > 0 || file.episode <= 0 || file.special || !sameParsedTitle(file.title, parse.Title)) continue;
    numbers.push_back(file.episode);
  }
  if (numbers.empty()) return {parse.Episode};
  // Two versions of one episode must count once, or the contiguity check would fail on the repeat.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

std::vector<int64_t> collectSiblingUnknownEpisodes(const scrapeRequest& request, const model::ParseInfoCore& parse) {
  return collectSiblingUnknownEpisodes(request, parse, sharedSiblingFileCache());
}

// With seasons of 12 and 10 episodes, siblings ending at 12 or 22 match and those ending at 15 do
// not.
bool matchesFormalSeasonBoundaries(const std::vector<tmdb::TVSeasonSummary>& formal,
                                   const std::vector<int64_t>& siblings) {
  if (formal.size() < 2 || !unknown_season_cc::isOneBasedContiguous(siblings)) return false;
  int64_t last = siblings.back();
  int64_t total = 0;
  for (const tmdb::TVSeasonSummary& season : formal) {
    // A season without a count would make every later running total unreliable.
    if (season.EpisodeCount < 1) return false;
    total += season.EpisodeCount;
    if (total == last) return true;
  }
  return false;
}

// Walks the seasons, subtracting each count: with 12 and 10 episodes, absolute episode 15 leaves 3
// and becomes season 2 episode 3, while 23 lies past the end and gives nothing.
std::optional<tvEpisodePosition> inferTVEpisodePosition(const std::vector<tmdb::TVSeasonSummary>& seasons,
                                                        int64_t absolute_episode) {
  if (absolute_episode <= 0) return std::nullopt;
  std::vector<tmdb::TVSeasonSummary> formal = formalTVSeasons(seasons);
  if (formal.empty()) return std::nullopt;
  // A lone season takes the number unchanged, even beyond its episode count.
  if (formal.size() == 1) return tvEpisodePosition{formal.front().SeasonNumber, absolute_episode};
  int64_t remaining = absolute_episode;
  for (const tmdb::TVSeasonSummary& season : formal) {
    if (season.EpisodeCount <= 0) continue;
    if (season.EpisodeCount >= remaining) return tvEpisodePosition{season.SeasonNumber, remaining};
    remaining -= season.EpisodeCount;
  }
  return std::nullopt;
}

unknownSeasonResolution resolveUnknownSeason(const scrapeRequest& request,
                                             const std::vector<tmdb::TVSeasonSummary>& seasons,
                                             const model::ParseInfoCore& parse) {
  const int64_t episode = parse.Episode;
  // TMDB's season 0 cannot be fetched, so an explicit S00 episode is a
  // special of the virtual season.
  if (!util::TrimSpace(parse.SpecialKind).empty() || parse.ExplicitSeasonZero) {
    return {kResolutionVirtual, kSpecialSeasonNumber, episode};
  }
  std::vector<tmdb::TVSeasonSummary> formal = formalTVSeasons(seasons);
  if (formal.empty()) return {kResolutionVirtual, kUnknownSeasonNumber, episode};
  const tmdb::TVSeasonSummary& first = formal.front();
  if (formal.size() == 1) {
    bool overflow = first.EpisodeCount > 0 && episode > first.EpisodeCount;
    return {overflow ? kResolutionSeasonOverflow : kResolutionRealEpisode, first.SeasonNumber, episode};
  }
  std::vector<int64_t> siblings = collectSiblingUnknownEpisodes(request, parse);
  // Tested before the overflow rule because both can hold: with two seasons of 12 and siblings 1
  // to 24, episode 15 becomes season 2 episode 3 rather than an overflow of season 1.
  if (matchesFormalSeasonBoundaries(formal, siblings)) {
    if (auto position = inferTVEpisodePosition(formal, episode)) {
      return {kResolutionRealEpisode, position->season, position->episode};
    }
  }
  // With seasons of 12 and 13 and siblings 1 to 24, no boundary falls on 24, so episode 15 stays
  // in season 1 as an overflow and episode 5 is a real episode.
  if (unknown_season_cc::looksLikeFirstSeasonOverflow(formal, siblings)) {
    bool overflow = episode > first.EpisodeCount;
    return {overflow ? kResolutionSeasonOverflow : kResolutionRealEpisode, first.SeasonNumber, episode};
  }
  return {kResolutionVirtual, kUnknownSeasonNumber, episode};
}

}  // namespace mediameta::scraper
