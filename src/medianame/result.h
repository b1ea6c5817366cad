#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace medianame {

enum class MediaType { kEpisode, kMovie, kVideo, kUnknown };

// "episode", "movie", "video" or "unknown".
std::string_view MediaTypeName(MediaType type);

// One ranked title: Source "file", "parent" or "ancestor"; Role "primary" or
// "secondary".
struct TitleCandidate {
  std::string Value;
  std::string Source;
  std::string Role;
  int Score = 0;
};

struct Reason {
  std::string Rule;
  std::string Message;
};

struct Warning {
  std::string Code;
  std::string Message;
};

// Release facts named by the path: the first value of each kind wins, and
// Languages and Editions hold each value once regardless of case.
struct ReleaseInfo {
  std::string Resolution;
  std::string Source;
  std::string Codec;
  std::string Audio;
  std::string Group;
  std::string Container;
  std::vector<std::string> Languages;
  std::vector<std::string> Editions;
};

// What a path says about its video. Season is -2 for a special numbered like
// an episode; numbers are 0 when the path names none.
struct Result {
  MediaType Type = MediaType::kUnknown;
  std::vector<TitleCandidate> Candidates;  // best first
  std::vector<std::string> SearchTitles;   // in the order to try them
  int Year = 0;
  int Season = 0;
  int Episode = 0;
  int EpisodeEnd = 0;
  std::string EpisodeTitle;
  std::string SpecialKind;
  int SpecialNumber = 0;
  ReleaseInfo Release;
  double Confidence = 0;  // 0.1 to 0.9
  std::vector<Reason> Reasons;
  std::vector<Warning> Warnings;  // always empty
};

}  // namespace medianame
