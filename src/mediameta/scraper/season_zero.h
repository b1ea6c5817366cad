#pragma once

#include <string_view>

namespace mediameta::scraper {

// True when the parse input names season 0 in so many words: "S00E01" in
// the file name, or a "Season 0" / "S00" folder holding the file. The name
// parser reports such a file like one without any season number.
bool namesExplicitSeasonZero(std::string_view parse_input);

}  // namespace mediameta::scraper
