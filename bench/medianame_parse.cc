// Reads one path per line on standard input and writes one JSON object per
// line with the parser's public result, for timing the parser and comparing
// it against corpora of release names. A blank line gives {"path": ..., "error": ...}.
#include <iostream>
#include <string>

#include "medianame/parser.h"
#include "util/json.h"

namespace {

// Maps one parse result to the JSON object printed for it. The nested release fields are written
// under a "release" key, and the type goes through MediaTypeName so that it is written by name.
util::Json ToJson(const std::string& path, const medianame::Result& r) {
  // Created as an array rather than left default, so a result without candidates still prints an
  // empty list; the reasons below do the same.
  util::Json candidates = util::Json::array();
  for (const medianame::TitleCandidate& c : r.Candidates) {
    candidates.push_back({{"value", c.Value}, {"source", c.Source}, {"role", c.Role}, {"score", c.Score}});
  }
  util::Json reasons = util::Json::array();
  for (const medianame::Reason& reason : r.Reasons) {
    reasons.push_back({{"rule", reason.Rule}, {"message", reason.Message}});
  }
  const medianame::ReleaseInfo& rel = r.Release;
  return {{"path", path},
          {"type", medianame::MediaTypeName(r.Type)},
          {"confidence", r.Confidence},
          {"candidates", candidates},
          {"searchTitles", util::JsonArray(r.SearchTitles)},
          {"year", r.Year},
          {"season", r.Season},
          {"episode", r.Episode},
          {"episodeEnd", r.EpisodeEnd},
          {"episodeTitle", r.EpisodeTitle},
          {"specialKind", r.SpecialKind},
          {"specialNumber", r.SpecialNumber},
          {"release",
           {{"resolution", rel.Resolution},
            {"source", rel.Source},
            {"codec", rel.Codec},
            {"audio", rel.Audio},
            {"group", rel.Group},
            {"container", rel.Container},
            {"languages", util::JsonArray(rel.Languages)},
            {"editions", util::JsonArray(rel.Editions)}}},
          {"reasons", reasons}};
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Built once before the loop, so the time per line leaves out the cost of construction.
  const medianame::Parser parser = medianame::NewParser();
  std::string line;
  while (std::getline(std::cin, line)) {
    // Input with CRLF endings leaves a '\r' after getline: "a.mkv\r" becomes "a.mkv", and a lone
    // "\r" becomes a blank line. The empty test must come first, as back() is undefined on an
    // empty string.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    util::Result<medianame::Result> result = parser.Parse(line);
    util::Json out = result ? ToJson(line, *result) : util::Json{{"path", line}, {"error", result.error().message()}};
    std::cout << util::DumpJson(out) << '\n';
  }
  return 0;
}
