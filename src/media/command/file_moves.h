#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/command/operator.h"
#include "media/domain/media_item.h"
#include "media/store/file_identities.h"
#include "media/store/store.h"
#include "media/store/write_locks.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// Moved and replaced files as a library scan follows them, beside the
// operator's plain move (MediaOperator::MoveMediaFile).

// The locks of a move of `row` to `path`: the new path, the row, and the
// folders of both places, whatever the row has become meanwhile.
store::WriteLocks FileMoveLocks(const domain::MediaItem& row, const std::string& path);

// Inside a move's transaction, under FileMoveLocks: moves `item`, the row as
// locked, from `from` to `path`, changing only its path and file identity
// (and a plain video's folder items); `item` as written. False, with nothing
// written, when a row of the new path exists or the row has left `from`.
util::Result<bool> MoveLockedRow(store::Store& tx, domain::MediaItem& item, const std::string& from,
                                 const std::string& path, int64_t device, int64_t inode);

// MoveMediaFile that also gives the row the match and metadata of
// `rebuilt`, the file item built for the new path, with the series and
// season rows an episode needs; the row's id, times, trash mark and user
// states stay. A row whose match changed since `row` was read (matched or
// unmatched by hand meanwhile) keeps that match: only its path and file
// identity change. None when the row no longer has its old path or a row of the
// new path exists. One "refresh" event; the row as written.
util::Result<std::optional<domain::MediaItem>> MoveMediaFileWithNewMatch(
    const MediaOperator& op, const util::Context& ctx, const domain::MediaItem& row, const std::string& path,
    int64_t device, int64_t inode, const domain::MediaItem& rebuilt);

// For each (row, new row id): the row of a file replaced by another file of
// the same item gives its user states to the new row and goes. One "delete"
// event for the rows folded; their ids.
util::Result<std::set<uint64_t>> FoldReplacedMediaFiles(
    const MediaOperator& op, const std::vector<std::pair<domain::MediaItem, uint64_t>>& replaced);

}  // namespace media::command
