/*
 * Gathers a candidate's titles into one list, the main title first, then the original, then the
 * alternatives.
 */
#include "mediameta/tmdb/search_candidate.h"

#include <algorithm>

namespace mediameta::tmdb {

std::vector<std::string> SearchCandidate::TitleVariants() const {
  std::vector<std::string> out;
  auto add = [&](const std::string& text) {
    // Compared exactly: "Alien" and "ALIEN" both stay.
    if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  };
  add(Title);
  add(OriginalTitle);
  for (const std::string& alt : AltTitles) add(alt);
  return out;
}

}  // namespace mediameta::tmdb
