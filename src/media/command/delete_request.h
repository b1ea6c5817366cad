#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::command {

// The checks and set helpers shared by trash, restore and deletion. The
// checks fail with kErrInvalidMediaDeleteRequest before any database access.

// The ids without repeats, first occurrences in place; none or an id 0 fails.
util::Result<std::vector<uint64_t>> NormalizeMediaIDs(const std::vector<uint64_t>& ids);
// Trimmed, one trailing "/" cut ("" becomes "/"), without repeats, collapsed
// to the outermost paths; none or a blank path fails.
util::Result<std::vector<std::string>> NormalizeDirectoryPaths(const std::vector<std::string>& paths);
// Drops every path lying in (or equal to) another path of the list.
std::vector<std::string> CollapseDirectoryPaths(const std::vector<std::string>& paths);

// The unique non-zero ids in first-seen order.
std::vector<uint64_t> MediaItemIDs(const std::vector<domain::MediaItem>& items);
// Appends an item whose id is neither 0 nor seen yet.
void AddUniqueMediaItem(std::vector<domain::MediaItem>& list, std::set<uint64_t>& seen, const domain::MediaItem& item);

// A Movie, Episode or Video with a path: the rows that own a file.
bool IsFileBackedDeleteItem(const domain::MediaItem& item);

}  // namespace media::command
