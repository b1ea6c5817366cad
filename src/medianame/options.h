#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace medianame {

// What a parser is configured with. AliasMap gives extra titles for known
// titles; NoiseWords mark site and download noise.
struct Options {
  std::map<std::string, std::vector<std::string>> AliasMap;
  std::vector<std::string> NoiseWords;
  // The clock whose calendar year bounds plausible years; the system clock
  // unless a caller (a test) sets another.
  std::function<std::chrono::system_clock::time_point()> Now;
};

// Changes the options; applied in the order given, after the defaults.
using ParseOption = std::function<void(Options&)>;

// The built-in alias map and noise words and the system clock.
Options DefaultOptions();

}  // namespace medianame
