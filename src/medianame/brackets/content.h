#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace medianame::brackets {

// A block content that holds only release metadata: site names, groups,
// resolution, codec, subtitle and special words, ranges.
bool IsMetadataContent(std::string_view content, const std::vector<std::string>& noise_words);
// A block content that names a release group.
bool IsGroupContent(std::string_view content);

// One of the known release-group names (compared lower-cased, whole).
bool IsKnownGroupName(std::string_view text);

// True when the lower-cased text matches a noise word: a word of up to three
// characters must equal it, a longer one need only occur inside it.
bool MatchesNoiseWord(std::string_view lowered, const std::vector<std::string>& noise_words);

}  // namespace medianame::brackets
