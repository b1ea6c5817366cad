/*
 * Gives the three kinds of match task their identity and their work. A fingerprint starts with the
 * kind, so tasks of different kinds on the same item stay apart, and Run hands the stored request
 * to the MatchTaskOperator and returns its status unchanged.
 */
#include "media/matchtask/tasks.h"

#include <fmt/format.h>

#include <algorithm>

#include "util/text.h"

namespace media::matchtask {

// A folder submitted again while its task is active counts as the same task, even if its list of
// videos has changed since.
std::string RescrapeMediaTask::Fingerprint() const { return fmt::format("{}:{}", Kind(), MediaID); }

domain::MediaMatchTaskKind RescrapeMediaTask::Kind() const {
  return std::string(domain::kMediaMatchTaskKindRescrapeMedia);
}

util::Status RescrapeMediaTask::Run(const util::Context& ctx, MatchTaskOperator& op) const {
  // A single source that differs from MediaID is a folder with one video and needs the list call:
  // MediaID 7 with sources {8} must rescrape 8, not 7.
  bool single = SourceMediaIDsList.empty() || (SourceMediaIDsList.size() == 1 && SourceMediaIDsList[0] == MediaID);
  return single ? op.RescrapeMediaWithContext(ctx, MediaID) : op.RescrapeMediaItemsWithContext(ctx, SourceMediaIDsList);
}

std::string ManualScrapeMovieTask::Fingerprint() const {
  // The film is part of the identity, so choosing another film for the same file makes a new task.
  return fmt::format("{}:{}:{}", Kind(), Request.Read.ID, Request.TmdbID);
}

domain::MediaMatchTaskKind ManualScrapeMovieTask::Kind() const {
  return std::string(domain::kMediaMatchTaskKindManualScrapeMovie);
}

util::Status ManualScrapeMovieTask::Run(const util::Context& ctx, MatchTaskOperator& op) const {
  return op.ManualScrapeMovieWithContext(ctx, Request);
}

std::string ManualScrapeTVSeasonTask::Fingerprint() const {
  // Sorts a copy, since Run passes the bindings on in their given order. Media 9 as episode 2 and
  // media 4 as episode 1 give "4-1,9-2" whichever comes first.
  std::vector<command::ManualScrapeTVBinding> sorted = Request.Bindings;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.MediaID != b.MediaID ? a.MediaID < b.MediaID : a.EpisodeNumber < b.EpisodeNumber;
  });
  std::vector<std::string> parts;
  for (const auto& b : sorted) parts.push_back(fmt::format("{}-{}", b.MediaID, b.EpisodeNumber));
  return fmt::format("{}:{}:{}:{}", Kind(), Request.SeriesTmdbID, Request.SeasonNumber, util::Join(parts, ","));
}

domain::MediaMatchTaskKind ManualScrapeTVSeasonTask::Kind() const {
  return std::string(domain::kMediaMatchTaskKindManualScrapeTVSeason);
}

std::vector<uint64_t> ManualScrapeTVSeasonTask::SourceMediaIDs() const {
  std::vector<uint64_t> ids;
  for (const auto& b : Request.Bindings) ids.push_back(b.MediaID);
  std::sort(ids.begin(), ids.end());
  return ids;
}

util::Status ManualScrapeTVSeasonTask::Run(const util::Context& ctx, MatchTaskOperator& op) const {
  return op.ManualScrapeTVSeasonWithContext(ctx, Request);
}

}  // namespace media::matchtask
