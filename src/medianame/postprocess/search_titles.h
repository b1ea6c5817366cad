#pragma once

#include <map>
#include <string>
#include <vector>

#include "medianame/model/outcome.h"
#include "medianame/postprocess/title_cleaner.h"

namespace medianame::postprocess {

// Extra titles for known titles, looked up by the exact title.
using AliasMap = std::map<std::string, std::vector<std::string>>;

// The titles to search for, in the order to try them, from the sorted
// candidates: each candidate's cleaned title with its parts, number-stripped
// forms and aliases, then de-duplicated regardless of case.
std::vector<std::string> BuildSearchTitles(const std::vector<model::TitleCandidate>& candidates,
                                           const AliasMap& aliases, const NoiseWords& noise_words);
std::vector<std::string> BuildSearchTitles(const std::vector<model::TitleCandidate>& candidates,
                                           const AliasMap& aliases, TitleCleaner& cleaner);
// The two steps below take the titles de-duplicated, as BuildSearchTitles
// gives them, and return them as they are when they change nothing.
// Titles behind a leading "<year>附映篇" word move to the front.
std::vector<std::string> PrioritizeYearSupplementSuffixSearchTitles(std::vector<std::string> titles,
                                                                    const NoiseWords& noise_words);
// For an episode, the series part of each "series - arc" title (and its
// aliases) moves to the front.
std::vector<std::string> ExpandEpisodeArcSearchTitles(const model::ParseOutcome& outcome, const AliasMap& aliases,
                                                      const NoiseWords& noise_words, std::vector<std::string> titles);

// Trimmed, empty entries and later case-insensitive repeats dropped, then a
// "12 Monkeys"-style title's bare "Monkeys" removed.
std::vector<std::string> DedupeStrings(std::vector<std::string> titles);

}  // namespace medianame::postprocess
