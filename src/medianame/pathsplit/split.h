#pragma once

#include <string_view>
#include <vector>

#include "medianame/model/token.h"

namespace medianame::pathsplit {

// The segments of a path in path order: one per folder and one for the last
// component, each with its stem and tokens. "\" counts as "/".
std::vector<model::Segment> Split(std::string_view path);

// True when the extension (with its dot, any case) is one of the video
// extensions that make the last component a file.
bool IsMediaExtension(std::string_view ext);

}  // namespace medianame::pathsplit
