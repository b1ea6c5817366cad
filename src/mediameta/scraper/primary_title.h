#pragma once

#include <string>
#include <vector>

#include "medianame/result.h"

namespace mediameta::scraper {

// The trimmed title of the first "primary" candidate, else of the first
// candidate with any title; empty when none has one.
std::string selectPrimaryTitle(const std::vector<medianame::TitleCandidate>& candidates);

}  // namespace mediameta::scraper
