#pragma once

#include <chrono>
#include <string>

namespace util {

// Human form of a duration: "0s", "800ns", "12.5µs", "350ms", "1.5s",
// "1m30s", "1h2m3.004s". Exact to the nanosecond, trailing zeros dropped.
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace util
