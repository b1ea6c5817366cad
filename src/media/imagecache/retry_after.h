#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace media::imagecache {

// The wait a Retry-After value asks for: whole seconds (0 or more) or an HTTP
// date (time until then, 0 when past); nothing when the value is unusable.
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value,
                                                         std::chrono::system_clock::time_point now);

// The longest Retry-After a download waits for; a longer one is not retried,
// so that one answer cannot hold a download worker for minutes.
inline constexpr std::chrono::milliseconds kMaxRetryAfter{5'000};

// The delay before retrying a response of `status` after attempt `attempt`
// (0-based): Retry-After when usable, else 200 ms << attempt, at most 1 s;
// nothing when the status is not transient (429, 500, 502, 503, 504) or
// Retry-After asks for more than kMaxRetryAfter.
std::optional<std::chrono::milliseconds> RetryDelayForResponse(int status, int attempt, std::string_view retry_after);

}  // namespace media::imagecache
