#pragma once

#include <string>

#include "util/context.h"

namespace mediameta::scraper {

// The text the name parser reads for a file: the context's parse path, else
// the path below the user's home, else the file's name alone. Folders above
// the home and the user id never reach a search title.
std::string resolveParseInput(const util::Context& ctx, const std::string& real_path);

// The path below the home that holds `real_path` (the element after the home
// root is the user id; "" for a home itself); the file's name when no home
// holds it.
std::string parseInputWithoutHome(const std::string& real_path);

}  // namespace mediameta::scraper
