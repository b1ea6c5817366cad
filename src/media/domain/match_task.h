#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/timefmt.h"

namespace media::domain {

// The work a match task does.
using MediaMatchTaskKind = std::string;
inline constexpr std::string_view kMediaMatchTaskKindRescrapeMedia = "rescrape_media";
inline constexpr std::string_view kMediaMatchTaskKindManualScrapeMovie = "manual_scrape_movie";
inline constexpr std::string_view kMediaMatchTaskKindManualScrapeTVSeason = "manual_scrape_tv_season";

// Where a match task stands; the last three are final.
using MediaMatchTaskStatus = std::string;
inline constexpr std::string_view kMediaMatchTaskStatusQueued = "queued";
inline constexpr std::string_view kMediaMatchTaskStatusRunning = "running";
inline constexpr std::string_view kMediaMatchTaskStatusSucceeded = "succeeded";
inline constexpr std::string_view kMediaMatchTaskStatusFailed = "failed";
inline constexpr std::string_view kMediaMatchTaskStatusCanceled = "canceled";

// The status of a task as a status-stream event: every key always written,
// times as text ("" until that moment has come).
struct MediaMatchTaskStatusEvent {
  std::string TaskID;
  MediaMatchTaskStatus Status;
  MediaMatchTaskKind Kind;
  std::vector<uint64_t> SourceMediaIDs;
  std::string ErrorMessage;
  std::string SubmittedAt;
  std::string StartedAt;
  std::string FinishedAt;
};

// A copy of one task taken under the queue's lock; the zero time stands for
// a moment that has not come yet.
struct MediaMatchTaskSnapshot {
  std::string TaskID;
  std::string Fingerprint;  // recognises a second submission of the same work
  MediaMatchTaskStatus Status;
  MediaMatchTaskKind Kind;
  std::vector<uint64_t> SourceMediaIDs;
  std::string ErrorMessage;
  util::SysTime SubmittedAt{};
  util::SysTime StartedAt{};
  util::SysTime FinishedAt{};

  MediaMatchTaskStatusEvent ToStatusEvent() const;
};

// The answer to a submission.
struct MediaMatchTaskSubmitResult {
  std::string TaskID;
  MediaMatchTaskStatus Status;
  MediaMatchTaskKind Kind;
  std::vector<uint64_t> SourceMediaIDs;
};

void to_json(util::Json& j, const MediaMatchTaskStatusEvent& e);
void to_json(util::Json& j, const MediaMatchTaskSubmitResult& r);

}  // namespace media::domain
