#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediameta/model/parse_info_core.h"
#include "medianame/result.h"
#include "util/error.h"

namespace mediameta::scraper {

// The name parser's answer for one file as the scraper works with it.
struct parseResult {
  model::ParseInfoCore candidate;
  std::vector<std::string> titles;
  medianame::MediaType mediaType = medianame::MediaType::kUnknown;
  double confidence = 0;
};

// The prepared parse of one path as tests and tools see it.
struct ParseResultForTest {
  model::ParseInfoCore Candidate;
  std::vector<std::string> Titles;
  medianame::MediaType MediaType = medianame::MediaType::kUnknown;
  double Confidence = 0;
};

// Parses `parse_path`, or when it is blank the real path below the user's
// home (parseInputWithoutHome); nothing when the real path is blank or the
// parse gives no title. The file key is always that of the real path.
util::Result<std::optional<parseResult>> prepareParseResult(const std::string& real_path,
                                                            const std::string& parse_path);

// The first 8 bytes of the SHA-1 of the trimmed path, in lower-case hex.
std::string buildFileKey(const std::string& path);

// "movie", "tv_season", "tv_episode" or "tv_episode_no_season", by the
// parsed season and episode.
std::string resolveSearchStrategy(const model::ParseInfoCore& parse);

}  // namespace mediameta::scraper
