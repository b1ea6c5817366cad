/*
 * Works out whether a failed download may be tried again and how long to wait first.
 * RetryDelayForResponse drops statuses it does not retry, then lets ParseRetryAfter read the
 * header as a number or, failing that, as a date, and falls back to a doubling delay when neither
 * fits. No state is kept between calls; the caller counts the attempts.
 */
#include "media/imagecache/retry_after.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "util/text.h"

namespace media::imagecache {
namespace {
namespace retry_after_cc {

// The fixed-length GMT form, the obsolete RFC 850 form and the asctime form.
constexpr const char* kHTTPDateForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                          "%a %b %e %H:%M:%S %Y"};

std::optional<std::chrono::system_clock::time_point> ParseHTTPDate(const std::string& text) {
  for (const char* form : kHTTPDateForms) {
    // Cleared for each form, since a failed strptime may leave some fields filled.
    std::tm tm{};
    const char* rest = strptime(text.c_str(), form, &tm);
    // Text left over after the form means no match. timegm reads the fields as UTC, where mktime
    // would shift them by the local zone.
    if (rest != nullptr && *rest == '\0') return std::chrono::system_clock::from_time_t(timegm(&tm));
  }
  return std::nullopt;
}

}  // namespace retry_after_cc
}  // namespace

std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value,
                                                         std::chrono::system_clock::time_point now) {
  std::string text(util::TrimSpace(value));
  if (text.empty()) return std::nullopt;
  if (auto seconds = util::ParseInt64(text)) {
    if (*seconds < 0) return std::nullopt;
    // Held far below the range of milliseconds; any such wait is refused anyway.
    constexpr int64_t kLongest = int64_t{1} << 40;
    return std::chrono::seconds(std::min(*seconds, kLongest));
  }
  if (auto when = retry_after_cc::ParseHTTPDate(text)) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*when - now);
    return std::max(wait, std::chrono::milliseconds(0));
  }
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> RetryDelayForResponse(int status, int attempt, std::string_view retry_after) {
  switch (status) {
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      break;
    default:
      return std::nullopt;
  }
  if (auto wait = ParseRetryAfter(retry_after, std::chrono::system_clock::now())) {
    // Exactly 5000 ms is still waited for; 5001 ms ends the retries.
    if (*wait > kMaxRetryAfter) return std::nullopt;
    return wait;
  }
  // Attempts 0, 1 and 2 wait 200, 400 and 800 ms; attempt 3 would give 1600 and is cut to 1000.
  return std::min(std::chrono::milliseconds(200LL << attempt), std::chrono::milliseconds(1000));
}

}  // namespace media::imagecache
