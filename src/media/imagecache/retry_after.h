#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace media::imagecache {

// The wait a Retry-After value asks for: whole seconds (0 or more) or an HTTP
// date (time until then, 0 when past); nothing when the value is unusable.
// Waits are held at kMaxRetryAfter.
inline constexpr std::chrono::milliseconds kMaxRetryAfter{60'000};
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value,
                                                         std::chrono::system_clock::time_point now);

// The delay before retrying a response of `status` after attempt `attempt`
// (0-based): Retry-After when usable, else 200 ms << attempt, at most 1 s;
// nothing when the status is not transient (429, 500, 502, 503, 504).
std::optional<std::chrono::milliseconds> RetryDelayForResponse(int status, int attempt, std::string_view retry_after);

}  // namespace media::imagecache
