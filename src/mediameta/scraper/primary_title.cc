/*
 * Picks a title in two passes, so a primary candidate wins even when others stand before it.
 */
#include "mediameta/scraper/primary_title.h"

#include "util/text.h"

namespace mediameta::scraper {

std::string selectPrimaryTitle(const std::vector<medianame::TitleCandidate>& candidates) {
  for (const auto& candidate : candidates) {
    std::string_view value = util::TrimSpace(candidate.Value);
    // A primary candidate of blanks alone is passed over, leaving the choice to later ones.
    if (candidate.Role == "primary" && !value.empty()) return std::string(value);
  }
  for (const auto& candidate : candidates) {
    std::string_view value = util::TrimSpace(candidate.Value);
    if (!value.empty()) return std::string(value);
  }
  return "";
}

}  // namespace mediameta::scraper
