/*
 * Builds the SQL conditions that tell which rows lie in a folder, and answers the same question
 * for one path in memory. Folder names are bound through SqlArgs and stand in the text as
 * placeholders, so a condition is valid only in the statement whose SqlArgs built it.
 */
#include "media/store/path_rule.h"

#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "util/dirpath.h"
#include "util/slashpath.h"

namespace media::store {

std::string AtOrUnderFolder(SqlArgs& args, std::string_view dir, std::string_view column) {
  // The Arg calls may run in either order, since each placeholder carries the number of its own
  // value. The column goes in as plain text, so it must be a name from code.
  return fmt::format("({0} = {1} OR {0} LIKE {2})", column, args.Arg(util::NormalizeDirectoryPath(dir)),
                     args.Arg(util::BuildDirectoryFileLikePattern(dir)));
}

std::string AtOrUnderAnyFolder(SqlArgs& args, const std::vector<std::string>& dirs, std::string_view user) {
  std::vector<std::string> folders, lows, highs;
  for (const auto& dir : dirs) {
    folders.push_back(util::NormalizeDirectoryPath(dir));
    // Every path beginning with "<dir>/" and no other lies in ["<dir>/", "<dir>0"):
    // "0" is the byte after "/", and ~>=~, ~<~ compare bytes.
    std::string low = util::DirectoryPathWithSlash(dir);
    std::string high = low;
    // For "/a/b" the range runs from "/a/b/" to "/a/b0": "/a/b/c" lies in it, "/a/bc" above it.
    high.back() = '0';
    lows.push_back(std::move(low));
    highs.push_back(std::move(high));
  }
  // Nested folders can yield a row twice, which IN ignores. With no folders the arrays are empty
  // and no row matches.
  return fmt::format(
      "id IN (SELECT id FROM media_items WHERE user_id = {0} AND path = ANY({1}::text[]) "
      "UNION ALL SELECT m.id FROM unnest({2}::text[], {3}::text[]) AS r(low, high) "
      "JOIN media_items m ON m.user_id = {0} AND m.path ~>=~ r.low AND m.path ~<~ r.high)",
      user, args.Arg(TextArrayLiteral(folders)), args.Arg(TextArrayLiteral(lows)), args.Arg(TextArrayLiteral(highs)));
}

std::string UnderFolder(SqlArgs& args, std::string_view dir, std::string_view column) {
  return fmt::format("{} LIKE {}", column, args.Arg(util::BuildDirectoryFileLikePattern(dir)));
}

std::string BuildOutsideLibraryPathsFilter(SqlArgs& args, const std::vector<std::string>& library_paths) {
  // "NOT ()" would not be valid SQL, so the caller has to leave an empty result out of its
  // conditions.
  if (library_paths.empty()) return "";
  std::string any;
  for (const auto& p : library_paths) {
    if (!any.empty()) any += " OR ";
    any += AtOrUnderFolder(args, p);
  }
  return "NOT (" + any + ")";
}

std::string ItemDirectory(std::string_view path) { return util::NormalizeDirectoryPath(util::DirPath(path)); }

bool IsMediaItemOutsideLibraryPaths(std::string_view item_type, std::string_view path,
                                    const std::vector<std::string>& library_paths) {
  if (!domain::IsFileBackedItemType(item_type)) return false;
  // Without library paths the loop tests nothing and a file-backed item counts as outside.
  for (const auto& library : library_paths) {
    if (util::IsPathInDirectory(path, library)) return false;
  }
  return true;
}

}  // namespace media::store
