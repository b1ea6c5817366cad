#pragma once

#include <pqxx/row>
#include <string>

#include "media/domain/media_item.h"
#include "media/domain/media_user_state.h"
#include "util/error.h"

namespace media::store {

// The select list of a media_items row as ScanMediaItem reads it, every
// column qualified by `table` (a table name or an alias).
std::string ItemColumns(std::string_view table = "media_items");
// The select list of a media_user_states row for ScanMediaUserState.
std::string StateColumns(std::string_view table = "media_user_states");

// Reads a row selected with ItemColumns, starting at column `first`.
util::Result<domain::MediaItem> ScanMediaItem(const pqxx::row& row, int first = 0);
util::Result<domain::MediaUserState> ScanMediaUserState(const pqxx::row& row, int first = 0);

// Number of columns of ItemColumns.
inline constexpr int kItemColumnCount = 39;

// A timestamptz column as microseconds since the epoch, for exact reading.
std::string EpochMicros(std::string_view column);
util::SysTime TimeFromMicros(int64_t micros);

}  // namespace media::store
