#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/command/manual_scrape_target.h"
#include "media/matchtask/payload.h"

namespace media::matchtask {

// Rescrape of one item; a folder item rescrapes its direct videos, listed in
// SourceMediaIDs. The fingerprint names only the item.
struct RescrapeMediaTask : MatchTaskPayload {
  uint64_t MediaID = 0;
  std::vector<uint64_t> SourceMediaIDsList;

  RescrapeMediaTask(uint64_t media_id, std::vector<uint64_t> source_ids)
      : MediaID(media_id), SourceMediaIDsList(std::move(source_ids)) {}
  std::string Fingerprint() const override;
  domain::MediaMatchTaskKind Kind() const override;
  std::vector<uint64_t> SourceMediaIDs() const override { return SourceMediaIDsList; }
  util::Status Run(const util::Context& ctx, MatchTaskOperator& op) const override;
};

// A file matched by hand to a TMDB film, with its row as the submission
// read it.
struct ManualScrapeMovieTask : MatchTaskPayload {
  command::ManualScrapeMovieRequest Request;

  explicit ManualScrapeMovieTask(command::ManualScrapeMovieRequest request) : Request(std::move(request)) {}
  std::string Fingerprint() const override;
  domain::MediaMatchTaskKind Kind() const override;
  std::vector<uint64_t> SourceMediaIDs() const override { return {Request.Read.ID}; }
  util::Status Run(const util::Context& ctx, MatchTaskOperator& op) const override;
};

// Files matched by hand to episodes of one TMDB season, with their rows as
// the submission read them. The fingerprint lists the bindings in order of
// media id, so their given order is no matter.
struct ManualScrapeTVSeasonTask : MatchTaskPayload {
  command::ManualScrapeTVSeasonRequest Request;

  explicit ManualScrapeTVSeasonTask(command::ManualScrapeTVSeasonRequest request) : Request(std::move(request)) {}
  std::string Fingerprint() const override;
  domain::MediaMatchTaskKind Kind() const override;
  // In ascending order.
  std::vector<uint64_t> SourceMediaIDs() const override;
  util::Status Run(const util::Context& ctx, MatchTaskOperator& op) const override;
};

}  // namespace media::matchtask
