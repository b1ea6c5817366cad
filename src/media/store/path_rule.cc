#include "media/store/path_rule.h"

#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "util/dirpath.h"
#include "util/slashpath.h"

namespace media::store {

std::string AtOrUnderFolder(SqlArgs& args, std::string_view dir, std::string_view column) {
  return fmt::format("({0} = {1} OR {0} LIKE {2})", column, args.Arg(util::NormalizeDirectoryPath(dir)),
                     args.Arg(util::BuildDirectoryFileLikePattern(dir)));
}

std::string UnderFolder(SqlArgs& args, std::string_view dir, std::string_view column) {
  return fmt::format("{} LIKE {}", column, args.Arg(util::BuildDirectoryFileLikePattern(dir)));
}

std::string BuildOutsideLibraryPathsFilter(SqlArgs& args, const std::vector<std::string>& library_paths) {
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
  for (const auto& library : library_paths) {
    if (util::IsPathInDirectory(path, library)) return false;
  }
  return true;
}

}  // namespace media::store
