#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/token.h"
#include "medianame/postprocess/noise_words.h"

namespace medianame::postprocess {

// The shown and searched form of a title: metadata brackets, Chinese
// packaging and archive tails, season and "complete" words, noise tokens,
// leading picture-format tokens and descriptor prefixes before a foreign title
// removed. "" when no usable title is left.
std::string CleanTitle(std::string_view title, const NoiseWords& noise_words);

// A token that is release, site, edition or packaging noise, or matches one
// of the configured noise words.
bool IsNoiseToken(std::string_view token, const NoiseWords& noise_words);

// A "全N集" token at i is kept when an audio-track word follows it before any
// Latin or other local word.
bool ShouldKeepContextualFullPack(const std::vector<model::Token>& tokens, size_t i);

}  // namespace medianame::postprocess
