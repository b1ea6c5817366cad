#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "medianame/postprocess/noise_words.h"

namespace medianame::postprocess {

// Cleaned titles of one parse: candidate cleaning and the search titles ask
// for the same values, so each is cleaned once.
class TitleCleaner {
 public:
  explicit TitleCleaner(const NoiseWords& noise_words) : noise_words_(noise_words) {}
  TitleCleaner(const TitleCleaner&) = delete;
  TitleCleaner& operator=(const TitleCleaner&) = delete;

  // CleanTitle of the value.
  const std::string& Clean(const std::string& value);

 private:
  const NoiseWords& noise_words_;
  std::unordered_map<std::string, std::string> cache_;
};

}  // namespace medianame::postprocess
