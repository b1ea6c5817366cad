/*
 * Keeps one timestamp per library that says a language refresh was asked for and has not ended. A
 * request sets or advances it, the end of a refresh sets it to NULL, and the two queries find the
 * marks still set, by user or over all users.
 */
#include "medialib/store/store.h"

namespace medialib::store {

// GREATEST passes over NULL, so a first request sets the mark, and a later call with an older time
// can't move it back.
util::Status Store::MarkLanguageRefreshRequested(const std::string& user_id, uint64_t id, util::SysTime at) {
  auto marked = db_->Exec(
      "UPDATE media_libraries SET language_refresh_requested_at = GREATEST(language_refresh_requested_at, $3) "
      "WHERE id = $1 AND user_id = $2",
      {id, user_id, at});
  return marked ? util::Ok() : util::Fail(marked.error());
}

// With a refresh begun at 10:00 and a new request at 10:05, 10:05 <= 10:00 is false and the mark
// stays. An unknown id matches no row and is still Ok.
util::Status Store::EndLanguageRefresh(const std::string& user_id, uint64_t id, util::SysTime began) {
  auto ended = db_->Exec(
      "UPDATE media_libraries SET language_refresh_requested_at = NULL "
      "WHERE id = $1 AND user_id = $2 AND language_refresh_requested_at <= $3",
      {id, user_id, began});
  return ended ? util::Ok() : util::Fail(ended.error());
}

util::Result<std::vector<uint64_t>> Store::GetUnfinishedLanguageRefreshIDs(const std::string& user_id) {
  auto rows = db_->Exec(
      "SELECT id FROM media_libraries WHERE user_id = $1 AND language_refresh_requested_at IS NOT NULL ORDER BY id",
      {user_id});
  if (!rows) return util::Fail(rows.error());
  std::vector<uint64_t> ids;
  for (const auto& row : *rows) ids.push_back(row[0].as<uint64_t>());
  return ids;
}

util::Result<std::vector<std::string>> Store::GetUsersWithUnfinishedLanguageRefresh() {
  auto rows = db_->Exec(
      "SELECT DISTINCT user_id FROM media_libraries WHERE language_refresh_requested_at IS NOT NULL ORDER BY user_id",
      {});
  if (!rows) return util::Fail(rows.error());
  std::vector<std::string> users;
  for (const auto& row : *rows) users.push_back(row[0].as<std::string>());
  return users;
}

}  // namespace medialib::store
