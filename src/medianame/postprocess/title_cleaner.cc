/*
 * Looks up a raw value by linear search and runs CleanTitle only on a miss, storing both strings.
 */
#include "medianame/postprocess/title_cleaner.h"

#include "medianame/postprocess/clean_title.h"

namespace medianame::postprocess {

const std::string& TitleCleaner::Clean(const std::string& value) {
  for (const auto& [raw, clean] : cache_) {
    if (raw == value) return clean;
  }
  return cache_.emplace_back(value, CleanTitle(value, noise_words_)).second;
}

}  // namespace medianame::postprocess
