#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/command/manual_scrape_target.h"
#include "util/context.h"
#include "util/error.h"

namespace media::matchtask {

// The catalogue writes that match tasks run, served by the user's catalogue
// operator; only their outcome matters to the queue.
class MatchTaskOperator {
 public:
  virtual ~MatchTaskOperator() = default;
  virtual util::Status RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) = 0;
  virtual util::Status RescrapeMediaItemsWithContext(const util::Context& ctx, const std::vector<uint64_t>& ids) = 0;
  // Requests the queue checked before it accepted them.
  virtual util::Status ManualScrapeMovieWithContext(const util::Context& ctx,
                                                    const command::ManualScrapeMovieRequest& request) = 0;
  virtual util::Status ManualScrapeTVSeasonWithContext(const util::Context& ctx,
                                                       const command::ManualScrapeTVSeasonRequest& request) = 0;
};

}  // namespace media::matchtask
