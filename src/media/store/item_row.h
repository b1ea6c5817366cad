#pragma once

#include <pqxx/row>
#include <string>

#include "db/row_table.h"
#include "media/domain/media_item.h"
#include "media/domain/media_user_state.h"
#include "util/error.h"

namespace media::store {

// The rows of media_items and media_user_states: each column once, with its
// SQL type and the member of the record that holds it.
const db::RowTable<domain::MediaItem>& ItemTable();
const db::RowTable<domain::MediaUserState>& StateTable();
// The columns of media_items that hold what a row knows of its file rather
// than of its match: a new probe rewrites them, a new match keeps them.
const db::RowTable<domain::MediaItem>& ItemFileFacts();

// The select list of a media_items row as ScanMediaItem reads it, every
// column qualified by `table` (a table name or an alias).
std::string ItemColumns(std::string_view table = "media_items");
// The select list of a media_user_states row for ScanMediaUserState.
std::string StateColumns(std::string_view table = "media_user_states");

// Reads a row selected with ItemColumns, starting at column `first`.
util::Result<domain::MediaItem> ScanMediaItem(const pqxx::row& row, int first = 0);
util::Result<domain::MediaUserState> ScanMediaUserState(const pqxx::row& row, int first = 0);

}  // namespace media::store
