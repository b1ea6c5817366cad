/*
 * Inserts, updates, trashes, restores, merges and deletes media item rows. Inserts and whole-item
 * updates read the id and times given by the database back into the caller's records. The Fold
 * methods each build a query of copy and keeper ids and leave the work to FoldPairs, which returns
 * the ids that were merged away. The two folds for trashed rows look only at rows still in the
 * trash, so they must run before RestoreMediaByIDs clears deleted_at.
 */
#include <fmt/format.h>

#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace item_writes_cc {

// Even at one parameter per value, 200 rows of some 40 columns need about 8,000, well below
// PostgreSQL's limit of 65,535 in one statement.
constexpr size_t kInsertBatchSize = 200;

// What the database assigns a row it writes.
const db::RowTable<MediaItem>& AssignedColumns() {
  static const auto* table = new db::RowTable<MediaItem>(ItemTable().Only({"id", "created_at", "updated_at"}));
  return *table;
}
const db::CheckedAtStart checked(AssignedColumns);

}  // namespace item_writes_cc
}  // namespace

// The batches share one transaction, so a failure in a later one need not leave the earlier ones
// stored. Records of earlier batches have their ids filled in by then, so after a failure an id in
// `items` does not prove that a row exists.
util::Status Store::CreateMediaBatch(std::vector<MediaItem>& items) {
  if (items.empty()) return util::Ok();
  return WithTx([&](Store& tx) -> util::Status {
    for (size_t begin = 0; begin < items.size(); begin += item_writes_cc::kInsertBatchSize) {
      size_t end = std::min(items.size(), begin + item_writes_cc::kInsertBatchSize);
      if (auto status = tx.InsertBatch(items, begin, end); !status) return status;
    }
    return util::Ok();
  });
}

// Works on the half-open range from begin to end: 450 items arrive as 0 to 200, 200 to 400 and 400
// to 450. It must stay within `items`.
util::Status Store::InsertBatch(std::vector<MediaItem>& items, size_t begin, size_t end) {
  SqlArgs args;
  const auto& assigned = item_writes_cc::AssignedColumns();
  std::string sql =
      fmt::format("{} RETURNING {}", ItemTable().InsertSql(std::span(items).subspan(begin, end - begin), args.Bind()),
                  assigned.SelectList());
  auto result = Exec(sql, args.params());
  if (!result) return util::Fail(result.error());
  // The loop below indexes the result once per item, so a short result has to be caught first.
  if (result->size() != end - begin) return util::Fail("insert returned an unexpected number of rows");
  for (size_t i = begin; i < end; ++i) {
    // Rows are matched to records by position: in the batch from 200 to 400, result row 0 fills
    // items[200].
    if (auto read = assigned.ReadInto((*result)[static_cast<int>(i - begin)], items[i]); !read) return read;
  }
  return util::Ok();
}

util::Status Store::UpdateMedia(MediaItem& item) { return UpdateExistingMedia(item, false); }

util::Status Store::UpdateMediaIncludingDeleted(MediaItem& item) { return UpdateExistingMedia(item, true); }

// Takes both the user and the id from the record, so a record with the wrong UserID finds no row
// instead of changing another user's.
util::Status Store::UpdateExistingMedia(MediaItem& item, bool include_deleted) {
  SqlArgs args;
  // The SET values are bound first and the WHERE values after them in the same `args`, which keeps
  // the placeholder numbers of both parts in one sequence.
  std::string update = ItemTable().UpdateSql(item, args.Bind());
  args.Where("user_id = " + args.Arg(item.UserID));
  args.Where("id = " + args.Arg(item.ID));
  if (!include_deleted) args.Where(LiveCondition());
  const auto& assigned = item_writes_cc::AssignedColumns();
  auto result = Exec(fmt::format("{}{} RETURNING {}", update, args.WhereSql(), assigned.SelectList()), args.params());
  if (!result) return util::Fail(result.error());
  // An unknown id, another user's row and, unless include_deleted is set, a row that is not live
  // all end in the same error.
  if (result->empty()) return util::Fail(kErrRecordNotFound);
  return assigned.ReadInto((*result)[0], item);
}

// Writes just the parent and the update time, so a caller with an old copy of the item cannot
// overwrite its other columns. Held rows are updated too, as only deleted_at is tested.
util::Status Store::UpdateMediaParentID(const std::string& user_id, uint64_t item_id, uint64_t parent_id) {
  SqlArgs args;
  std::string set = "parent_id = " + args.Arg(parent_id) + ", updated_at = now()";
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.Arg(item_id));
  args.Where("deleted_at IS NULL");
  return ExecStatus("UPDATE media_items SET " + set + args.WhereSql(), args.params());
}

// Rows already in the trash keep their first deleted_at, which the trash list sorts by. Unlike the
// restore, this leaves updated_at alone.
util::Status Store::SoftDeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids) {
  if (ids.empty()) return util::Ok();
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.IDList(ids));
  // Held rows go too: they are in the trash when their files come back.
  args.Where("deleted_at IS NULL");
  return ExecStatus("UPDATE media_items SET deleted_at = now()" + args.WhereSql(), args.params());
}

// Clears deleted_at and nothing else: a row that is also held stays hidden until
// ShowReturnedMediaFiles clears its gone_at.
util::Status Store::RestoreMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids) {
  if (ids.empty()) return util::Ok();
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.IDList(ids));
  return ExecStatus("UPDATE media_items SET deleted_at = NULL, updated_at = now()" + args.WhereSql(), args.params());
}

// Finds rows that would share a path after a restore and pairs each with the one to keep.
util::Result<std::set<uint64_t>> Store::FoldTrashedFileCopies(const std::string& user_id,
                                                              const std::vector<uint64_t>& ids) {
  if (ids.empty()) return std::set<uint64_t>();
  SqlArgs args;
  std::string user = args.Arg(user_id);
  std::string types = args.TextList(FileBackedMediaItemTypes());
  // Among the rows of a path, an untrashed one wins because false sorts before true, then the type
  // rank decides, then the lowest id. If row 4 is being restored while untrashed row 9 has the
  // same path, the pair is (4, 9); if 4 and 6 are both being restored with equal rank, it is (6,
  // 4). Trashed copies that are not in `ids` take no part, but a second untrashed row of the path
  // would be paired as well.
  std::string sql = fmt::format(
      "WITH restoring AS (SELECT id, path FROM media_items WHERE user_id = {0} AND id = {1} "
      "AND deleted_at IS NOT NULL AND path <> '' AND item_type = {2}), "
      "rows_of_files AS (SELECT id, first_value(id) OVER (PARTITION BY path "
      "ORDER BY deleted_at IS NOT NULL, {3}, id) AS keep_id FROM media_items "
      "WHERE user_id = {0} AND item_type = {2} AND path IN (SELECT path FROM restoring) "
      "AND (deleted_at IS NULL OR id IN (SELECT id FROM restoring))) "
      "SELECT id, keep_id FROM rows_of_files WHERE id <> keep_id ORDER BY id",
      user, args.IDList(ids), types, kFileBackedTypeRank);
  return FoldPairs(sql, args);
}

// Does for series and seasons what FoldTrashedFileCopies does for files, with the TMDB key in
// place of the path. Restoring season 12 while an untrashed season 30 has the same series and
// number gives the pair (12, 30). For a series the season part of the key is NULL, and PARTITION
// BY puts NULLs in one group. The last condition lets only rows being restored be folded away, so
// untrashed duplicates stay.
util::Result<std::set<uint64_t>> Store::FoldTrashedTVAncestors(const std::string& user_id,
                                                               const std::vector<uint64_t>& ids) {
  if (ids.empty()) return std::set<uint64_t>();
  SqlArgs args;
  std::string user = args.Arg(user_id);
  std::string series = args.Arg(domain::kMediaItemTypeSeries);
  std::string season = args.Arg(domain::kMediaItemTypeSeason);
  // A series is keyed by its own TMDB id, a season by its series' and its
  // number.
  std::string sql = fmt::format(
      "WITH restoring AS (SELECT id, item_type, tmdb_id, top_tmdb_id, season_number FROM media_items "
      "WHERE user_id = {0} AND id = {1} AND deleted_at IS NOT NULL AND "
      "((item_type = {2} AND tmdb_id <> '') OR (item_type = {3} AND top_tmdb_id <> ''))), "
      "keyed AS (SELECT id, first_value(id) OVER (PARTITION BY item_type, "
      "CASE WHEN item_type = {2} THEN tmdb_id ELSE top_tmdb_id END, "
      "CASE WHEN item_type = {3} THEN season_number END ORDER BY deleted_at IS NOT NULL, id) AS keep_id "
      "FROM media_items WHERE user_id = {0} AND (deleted_at IS NULL OR id IN (SELECT id FROM restoring)) AND "
      "((item_type = {2} AND tmdb_id IN (SELECT tmdb_id FROM restoring WHERE item_type = {2})) OR "
      "(item_type = {3} AND (top_tmdb_id, season_number) IN "
      "(SELECT top_tmdb_id, season_number FROM restoring WHERE item_type = {3})))) "
      "SELECT id, keep_id FROM keyed WHERE id <> keep_id AND id IN (SELECT id FROM restoring) ORDER BY id",
      user, args.IDList(ids), series, season);
  return FoldPairs(sql, args);
}

// In each pair the old row is folded into the new one. A pair in which either id is missing or
// belongs to another user drops out in the joins without an error.
util::Result<std::set<uint64_t>> Store::FoldReplacedFiles(const std::string& user_id,
                                                          const std::vector<std::pair<uint64_t, uint64_t>>& pairs) {
  if (pairs.empty()) return std::set<uint64_t>();
  // unnest matches the two arrays by position, so both are filled in the same pass.
  std::vector<uint64_t> olds;
  std::vector<uint64_t> news;
  for (const auto& [old_id, new_id] : pairs) {
    olds.push_back(old_id);
    news.push_back(new_id);
  }
  SqlArgs args;
  std::string user = args.Arg(user_id);
  // Only pairs of the user's own rows.
  std::string sql = fmt::format(
      "SELECT o.id, n.id FROM unnest({1}, {2}) AS p(old_id, new_id) "
      "JOIN media_items o ON o.id = p.old_id AND o.user_id = {0} "
      "JOIN media_items n ON n.id = p.new_id AND n.user_id = {0} ORDER BY o.id",
      user, args.IDArray(olds), args.IDArray(news));
  return FoldPairs(sql, args);
}

// `pairs_sql` must select the copy first and the keeper second, and `args` must be the object that
// its placeholders were made from. The user is not checked here, so the query has to do that.
util::Result<std::set<uint64_t>> Store::FoldPairs(const std::string& pairs_sql, const SqlArgs& args) {
  std::set<uint64_t> folded;
  auto pairs = Exec(pairs_sql, args.params());
  if (!pairs) return util::Fail(pairs.error());
  if (pairs->empty()) return folded;
  std::vector<uint64_t> copies;
  std::vector<uint64_t> keeps;
  for (const auto& row : *pairs) {
    copies.push_back(row[0].as<uint64_t>());
    keeps.push_back(row[1].as<uint64_t>());
  }
  // The second statement numbers its placeholders from the start again, so it needs arguments of
  // its own.
  SqlArgs fold;
  std::string copy_ids = fold.IDArray(copies);
  std::string keep_ids = fold.IDArray(keeps);
  if (auto done = ExecStatus(fmt::format("SELECT media_fold_file_copies({}, {})", copy_ids, keep_ids), fold.params());
      !done) {
    return util::Fail(done.error());
  }
  // Reached only after the database function succeeded, so the returned ids are those merged away,
  // and a caller can leave them out of its restore.
  folded.insert(copies.begin(), copies.end());
  return folded;
}

// Removes the rows themselves, whether live, trashed or held; RestoreMediaByIDs cannot bring them
// back.
util::Status Store::DeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids) {
  if (ids.empty()) return util::Ok();
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.IDList(ids));
  return ExecStatus("DELETE FROM media_items" + args.WhereSql(), args.params());
}

util::Status Store::HardDeleteMediaRecordsByIDs(const std::string& user_id, const std::vector<uint64_t>& ids) {
  return DeleteMediaByIDs(user_id, ids);
}

// The placeholder is written by hand, so the user id must stay the first parameter.
util::Status Store::DeleteAllMediaItems(const std::string& user_id) {
  return ExecStatus("DELETE FROM media_items WHERE user_id = $1", {user_id});
}

}  // namespace media::store
