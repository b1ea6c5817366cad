#pragma once

#include <list>
#include <string>
#include <utility>

#include "medianame/postprocess/noise_words.h"

namespace medianame::postprocess {

// Cleaned titles of one parse: candidate cleaning and the search titles ask
// for the same values, so each is cleaned once.
class TitleCleaner {
 public:
  explicit TitleCleaner(const NoiseWords& noise_words) : noise_words_(noise_words) {}
  TitleCleaner(const TitleCleaner&) = delete;
  TitleCleaner& operator=(const TitleCleaner&) = delete;

  // CleanTitle of the value; the reference stays valid while the cleaner
  // lives.
  const std::string& Clean(const std::string& value);

 private:
  const NoiseWords& noise_words_;
  // Value and cleaned title. A parse cleans a handful of values: a list
  // finds them faster than a hash map builds, and keeps its entries in place
  // as it grows.
  std::list<std::pair<std::string, std::string>> cache_;
};

}  // namespace medianame::postprocess
