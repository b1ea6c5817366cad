#include "mediameta/scraper/unknown_season.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "mediameta/scraper/primary_title.h"
#include "mediameta/scraper/virtual_ids.h"
#include "medianame/parser.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediameta::scraper {
namespace {

bool isOneBasedContiguous(const std::vector<int64_t>& numbers) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != static_cast<int64_t>(i) + 1) return false;
  }
  return !numbers.empty();
}

bool looksLikeFirstSeasonOverflow(const std::vector<tmdb::TVSeasonSummary>& formal,
                                  const std::vector<int64_t>& siblings) {
  int64_t first_count = formal.front().EpisodeCount;
  if (first_count <= 0 || !isOneBasedContiguous(siblings)) return false;
  int64_t last = siblings.back();
  return last > first_count && last % first_count == 0;
}

std::optional<int64_t> siblingEpisode(const std::string& path, const std::string& title) {
  auto parsed = medianame::Parse(path);
  if (!parsed) return std::nullopt;
  if (parsed->Season > 0 || parsed->Episode <= 0) return std::nullopt;
  if (!util::TrimSpace(parsed->SpecialKind).empty()) return std::nullopt;
  if (!sameParsedTitle(selectPrimaryTitle(parsed->Candidates), title)) return std::nullopt;
  return parsed->Episode;
}

}  // namespace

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

std::vector<int64_t> collectSiblingUnknownEpisodes(const scrapeRequest& request, const model::ParseInfoCore& parse) {
  std::string path(util::TrimSpace(request.FilePath()));
  if (path.empty()) return {parse.Episode};
  std::string folder = util::DirPath(path);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {parse.Episode};
  std::vector<int64_t> numbers;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (auto episode = siblingEpisode(util::JoinPath({folder, name}), parse.Title)) numbers.push_back(*episode);
  }
  if (numbers.empty()) return {parse.Episode};
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

bool matchesFormalSeasonBoundaries(const std::vector<tmdb::TVSeasonSummary>& formal,
                                   const std::vector<int64_t>& siblings) {
  if (formal.size() < 2 || !isOneBasedContiguous(siblings)) return false;
  int64_t last = siblings.back();
  int64_t total = 0;
  for (const tmdb::TVSeasonSummary& season : formal) {
    if (season.EpisodeCount < 1) return false;
    total += season.EpisodeCount;
    if (total == last) return true;
  }
  return false;
}

std::optional<tvEpisodePosition> inferTVEpisodePosition(const std::vector<tmdb::TVSeasonSummary>& seasons,
                                                        int64_t absolute_episode) {
  if (absolute_episode <= 0) return std::nullopt;
  std::vector<tmdb::TVSeasonSummary> formal = formalTVSeasons(seasons);
  if (formal.empty()) return std::nullopt;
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
  if (!util::TrimSpace(parse.SpecialKind).empty()) return {kResolutionVirtual, kSpecialSeasonNumber, episode};
  std::vector<tmdb::TVSeasonSummary> formal = formalTVSeasons(seasons);
  if (formal.empty()) return {kResolutionVirtual, kUnknownSeasonNumber, episode};
  const tmdb::TVSeasonSummary& first = formal.front();
  if (formal.size() == 1) {
    bool overflow = first.EpisodeCount > 0 && episode > first.EpisodeCount;
    return {overflow ? kResolutionSeasonOverflow : kResolutionRealEpisode, first.SeasonNumber, episode};
  }
  std::vector<int64_t> siblings = collectSiblingUnknownEpisodes(request, parse);
  if (matchesFormalSeasonBoundaries(formal, siblings)) {
    if (auto position = inferTVEpisodePosition(formal, episode)) {
      return {kResolutionRealEpisode, position->season, position->episode};
    }
  }
  if (looksLikeFirstSeasonOverflow(formal, siblings)) {
    bool overflow = episode > first.EpisodeCount;
    return {overflow ? kResolutionSeasonOverflow : kResolutionRealEpisode, first.SeasonNumber, episode};
  }
  return {kResolutionVirtual, kUnknownSeasonNumber, episode};
}

}  // namespace mediameta::scraper
