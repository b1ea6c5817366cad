/*
 * Tells from the path text alone whether season 0 is written out, trying the file name first and
 * then the folder directly above it.
 */
#include "mediameta/scraper/season_zero.h"

#include "medianame/pattern.h"
#include "util/slashpath.h"

namespace mediameta::scraper {

bool namesExplicitSeasonZero(std::string_view parse_input) {
  static const medianame::Pattern file_marker(R"((?i)(?:^|[^a-z0-9])s0+[ ._-]?e[0-9]+)");
  static const medianame::Pattern folder_marker(R"((?i)(?:season|s)[ ._-]*0+)");
  std::string path = util::CleanPath(parse_input);
  if (file_marker.Test(util::BasePath(path))) return true;
  std::string folder = util::DirPath(path);
  // The whole folder name must match, so "Season 00" counts and "Season 01" does not.
  return folder != "." && folder != "/" && folder_marker.TestWhole(util::BasePath(folder));
}

}  // namespace mediameta::scraper
