#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/store/sql_args.h"

namespace media::store {

// The condition for rows at or under a folder: "path = ? OR path LIKE ?"
// with the normalised folder and its escaped descendant pattern, so that
// characters of the folder name never act as wildcards.
std::string AtOrUnderFolder(SqlArgs& args, std::string_view dir, std::string_view column = "path");
// The condition for the user's rows at or under any of many folders, as
// "id IN (...)" over two index lookups on (user_id, path): the folders
// themselves by equality, and for each folder the byte range of the paths
// beginning with it and "/". `user` is the placeholder of the user id.
std::string AtOrUnderAnyFolder(SqlArgs& args, const std::vector<std::string>& dirs, std::string_view user);
// The condition for rows strictly under a folder: "path LIKE ?".
std::string UnderFolder(SqlArgs& args, std::string_view dir, std::string_view column = "path");
// "NOT (<at or under the first> OR ...)"; empty for no library paths.
std::string BuildOutsideLibraryPathsFilter(SqlArgs& args, const std::vector<std::string>& library_paths);

// The folder an item's path lies directly in: the cleaned directory part of
// the path in its NormalizeDirectoryPath form.
std::string ItemDirectory(std::string_view path);

// Whether a file-backed item lies in none of the library folders; other
// item types are never outside.
bool IsMediaItemOutsideLibraryPaths(std::string_view item_type, std::string_view path,
                                    const std::vector<std::string>& library_paths);

}  // namespace media::store
