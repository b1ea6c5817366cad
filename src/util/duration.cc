/*
 * Formats a duration by magnitude: below a second as one decimal number in the largest fitting
 * unit, from a second up as hours, minutes and seconds.
 */
#include "util/duration.h"

#include <cstdint>
#include <string>

namespace util {
namespace {
namespace duration_cc {

// `value` units with `digits` decimals held in the low part, trailing zeros cut.
std::string Decimal(uint64_t value, int digits) {
  uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string out = std::to_string(value / scale);
  uint64_t frac = value % scale;
  if (frac == 0) return out;
  std::string f = std::to_string(frac);
  // Restores the zeros to_string loses: for 3004000000 with 9 digits the fraction 4000000 is
  // padded to "004000000", then cut to "004", giving "3.004".
  f.insert(0, digits - f.size(), '0');
  while (!f.empty() && f.back() == '0') f.pop_back();
  return out + "." + f;
}

}  // namespace duration_cc
}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  std::string sign = n < 0 ? "-" : "";
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  constexpr uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  constexpr uint64_t kMinute = 60 * kSecond, kHour = 60 * kMinute;
  if (u < kMicro) return sign + std::to_string(u) + "ns";
  if (u < kMilli) return sign + duration_cc::Decimal(u, 3) + "µs";
  if (u < kSecond) return sign + duration_cc::Decimal(u, 6) + "ms";
  std::string out = sign;
  if (u >= kHour) out += std::to_string(u / kHour) + "h";
  // Minutes appear even when zero once there are hours: one hour gives "1h0m0s".
  if (u >= kMinute) out += std::to_string(u % kHour / kMinute) + "m";
  out += duration_cc::Decimal(u % kMinute, 9) + "s";
  return out;
}

}  // namespace util
