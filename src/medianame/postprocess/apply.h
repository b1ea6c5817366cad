#pragma once

#include <string>
#include <vector>

#include "medianame/model/outcome.h"
#include "medianame/postprocess/noise_words.h"
#include "medianame/postprocess/search_titles.h"

namespace medianame::postprocess {

// Makes the decision's outcome presentable: cleans, filters, de-duplicates
// and ranks the candidates (best first), cleans the episode title and builds
// the search titles.
void Apply(model::ParseOutcome& outcome, const AliasMap& aliases, const NoiseWords& noise_words);

// The final candidate order (stable): a local title before an all-caps Latin
// one, then the higher score, then the longer value within one source, then
// file before parent before ancestor.
void SortCandidates(std::vector<model::TitleCandidate>& candidates);

// The raw episode title without metadata brackets, a resolution suffix and
// noise tokens.
std::string CleanEpisodeTitle(std::string_view title, const NoiseWords& noise_words);

}  // namespace medianame::postprocess
