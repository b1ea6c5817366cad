#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "medianame/brackets/content.h"

namespace medianame::postprocess {

// The configured noise words in the two forms the title stages ask for: the
// list the block tests read, and an index for the test of every token.
class NoiseWords {
 public:
  // The words come trimmed and lower-cased (brackets::NormalizeNoiseWords).
  explicit NoiseWords(std::vector<std::string> words) : list_(std::move(words)), index_(list_) {}
  NoiseWords(const NoiseWords&) = delete;
  NoiseWords& operator=(const NoiseWords&) = delete;

  const std::vector<std::string>& list() const { return list_; }
  // brackets::MatchesNoiseWord over the list.
  bool Matches(std::string_view lowered) const { return index_.Matches(lowered); }

 private:
  std::vector<std::string> list_;
  brackets::NoiseWordIndex index_;
};

}  // namespace medianame::postprocess
