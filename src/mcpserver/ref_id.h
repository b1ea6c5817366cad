#pragma once

#include <chrono>
#include <string>

namespace mcpserver {

// A fresh reference id of one tool result: "ref_" and eight characters of
// a-z0-9 from the cryptographic random source, or from the clock when that
// source fails.
std::string NewToolRefID();

// The clock form: the nanoseconds since the Unix epoch in base 36, its last
// eight digits, padded on the left with "0".
std::string ClockRefID(std::chrono::system_clock::time_point now);

}  // namespace mcpserver
