/*
 * Marks rows whose files have gone missing by setting gone_at, spreads that mark to the seasons,
 * series and folder items left with no live child, and undoes it when the files come back.
 * HoldGoneMediaFiles climbs from the files through HoldContainersLeftUnshown, and
 * ShowReturnedMediaFiles climbs the same links through ContainersOf. After the hold time,
 * ListHeldMediaFilesDue finds the rows, LockHeldMediaFilesDue tests them again under a lock, and
 * DeleteEmptyHeldFolders clears held folders with nothing in them. No transaction is opened here,
 * so whether several statements take effect together depends on the caller's.
 */
#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/item_row.h"
#include "media/store/path_rule.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace gone_files_cc {

namespace d = domain;

// Bounds the length of the two arrays bound per statement: 450 rows go out as 200, 200 and 50.
constexpr size_t kGoneRowsPerStatement = 200;

// The series, seasons and folder items that the rows `ids` (a bigint[]
// placeholder) belong to, as a condition on the alias c.
std::string ContainersOf(SqlArgs& args, const std::string& user, const std::string& ids) {
  // `user` and `ids` are placeholders, not values, so this text can be pasted three times below
  // without binding anything again.
  std::string members = fmt::format(
      "SELECT item_type, parent_id, parent_tmdb_id, top_tmdb_id FROM media_items "
      "WHERE user_id = {} AND id = ANY({})",
      user, ids);
  // An episode leads to its season by parent_tmdb_id and to its series by top_tmdb_id, a season
  // leads to its series, and a row of whatever type leads to its folder by parent_id. The
  // condition does not limit c to a user, so the caller must add c.user_id itself: two users can
  // hold rows with the same tmdb_id.
  return fmt::format(
      "((c.item_type = {0} AND c.tmdb_id IN (SELECT parent_tmdb_id FROM ({3}) m WHERE m.item_type = {4})) OR "
      "(c.item_type = {1} AND c.tmdb_id IN (SELECT top_tmdb_id FROM ({3}) m WHERE m.item_type IN ({4}, {0}))) OR "
      "(c.item_type = {2} AND c.id IN (SELECT parent_id FROM ({3}) m)))",
      args.Arg(d::kMediaItemTypeSeason), args.Arg(d::kMediaItemTypeSeries), args.Arg(d::kMediaItemTypeDirectory),
      members, args.Arg(d::kMediaItemTypeEpisode));
}

// Needs the id as the first column of the result, as the RETURNING clauses here give it.
std::vector<uint64_t> ReturnedIDs(const pqxx::result& result) {
  std::vector<uint64_t> ids;
  for (const auto& row : result) ids.push_back(row[0].as<uint64_t>());
  return ids;
}

}  // namespace gone_files_cc
}  // namespace

util::Result<std::vector<uint64_t>> Store::HoldGoneMediaFiles(
    const std::string& user_id, const std::vector<std::pair<uint64_t, std::string>>& rows) {
  std::vector<uint64_t> held;
  for (size_t begin = 0; begin < rows.size(); begin += gone_files_cc::kGoneRowsPerStatement) {
    std::vector<uint64_t> ids;
    std::vector<std::string> paths;
    for (size_t i = begin; i < std::min(rows.size(), begin + gone_files_cc::kGoneRowsPerStatement); ++i) {
      ids.push_back(rows[i].first);
      paths.push_back(rows[i].second);
    }
    SqlArgs args;
    std::string id_array = args.IDArray(ids);
    // unnest pairs ids and paths by position, so both arrays must have equal length. Comparing the
    // path as well leaves a row alone if it has been given another path since the caller read it.
    // The gone_at IS NULL test keeps the first time of loss, so a repeated call does not restart
    // the hold, and such rows are not returned again.
    std::string sql = fmt::format(
        "UPDATE media_items SET gone_at = now(), updated_at = now() FROM unnest({1}, {2}::text[]) AS g(id, path) "
        "WHERE media_items.user_id = {0} AND media_items.id = ANY({1}) AND media_items.id = g.id AND "
        "media_items.path = g.path AND media_items.gone_at IS NULL RETURNING media_items.id",
        args.Arg(user_id), id_array, args.Arg(TextArrayLiteral(paths)));
    auto result = Exec(sql, args.params());
    if (!result) return util::Fail(result.error());
    for (uint64_t id : gone_files_cc::ReturnedIDs(*result)) held.push_back(id);
  }
  // Runs after all batches, because a season whose episodes fall in two batches has no live child
  // until the second is marked. The containers marked here are not added to the returned ids.
  if (auto hidden = HoldContainersLeftUnshown(user_id, held, true); !hidden) return util::Fail(hidden.error());
  return held;
}

// `ids` are the children that have just stopped being shown; folder items above them stay as they
// are.
util::Status Store::HoldTVAncestorsLeftUnshown(const std::string& user_id, const std::vector<uint64_t>& ids) {
  return HoldContainersLeftUnshown(user_id, ids, false);
}

// Each round marks the live containers of `members` that have no live child left, and the rows
// just marked become the next round's members. A statement does not see its own updates, so a
// folder inside a folder falls one round before its parent. The loop ends only because
// LiveCondition must turn down a row with gone_at set, which lets a row be returned once at most.
util::Status Store::HoldContainersLeftUnshown(const std::string& user_id, std::vector<uint64_t> members, bool folders) {
  // Level by level: a season's series after it, folder items in folder items.
  while (!members.empty()) {
    SqlArgs args;
    std::string user = args.Arg(user_id);
    std::string ids = args.IDArray(members);
    std::string containers = gone_files_cc::ContainersOf(args, user, ids);
    // The folder type is bound only when the condition uses it; TRUE fills the slot otherwise.
    std::string kinds =
        folders ? "TRUE" : fmt::format("c.item_type <> {}", args.Arg(gone_files_cc::d::kMediaItemTypeDirectory));
    // A series is tested by its episodes, not by its seasons, so the last episode's season and
    // series can both be marked in the same round. The k.id <> c.id test keeps a row from counting
    // as its own child.
    std::string shown_child = fmt::format(
        "SELECT 1 FROM media_items k WHERE k.user_id = c.user_id AND {0} AND k.id <> c.id AND "
        "((c.item_type = {1} AND k.parent_tmdb_id = c.tmdb_id AND k.item_type = {2}) OR "
        "(c.item_type = {3} AND k.top_tmdb_id = c.tmdb_id AND k.item_type = {2}) OR "
        "(c.item_type = {4} AND k.parent_id = c.id))",
        LiveCondition("k"), args.Arg(gone_files_cc::d::kMediaItemTypeSeason),
        args.Arg(gone_files_cc::d::kMediaItemTypeEpisode), args.Arg(gone_files_cc::d::kMediaItemTypeSeries),
        args.Arg(gone_files_cc::d::kMediaItemTypeDirectory));
    auto result = Exec(fmt::format("UPDATE media_items c SET gone_at = now(), updated_at = now() WHERE c.user_id = "
                                   "{} AND {} AND {} AND {} AND NOT EXISTS ({}) RETURNING c.id",
                                   user, LiveCondition("c"), containers, kinds, shown_child),
                       args.params());
    if (!result) return util::Fail(result.error());
    members = gone_files_cc::ReturnedIDs(*result);
  }
  return util::Ok();
}

// Works in two steps: first takes the needed seasons and series out of the trash, then clears
// gone_at on the rows and upwards. Folder items are not untrashed by the first step.
util::Status Store::ShowReturnedMediaFiles(const std::string& user_id, const std::vector<uint64_t>& ids) {
  if (ids.empty()) return util::Ok();
  {
    // A series or season trashed with the row's siblings, or before a held
    // row below it stopped counting as left, comes back with the row.
    SqlArgs args;
    std::string user = args.Arg(user_id);
    // Rows that are in the trash themselves are dropped here, as they must not pull their series
    // back into view. The ARRAY form keeps the result usable inside ANY.
    std::string untrashed =
        fmt::format("ARRAY(SELECT id FROM media_items WHERE user_id = {} AND id = ANY({}) AND deleted_at IS NULL)",
                    user, args.IDArray(ids));
    std::string containers = gone_files_cc::ContainersOf(args, user, untrashed);
    // The NOT EXISTS test skips a trashed season or series if an untrashed row of the same type
    // and tmdb_id exists, since restoring it would give the user that title twice.
    auto result = Exec(
        fmt::format("UPDATE media_items c SET deleted_at = NULL, updated_at = now() WHERE c.user_id = {0} AND "
                    "c.deleted_at IS NOT NULL AND c.item_type IN ({1}, {2}) AND {3} AND NOT EXISTS (SELECT 1 FROM "
                    "media_items o WHERE o.user_id = c.user_id AND o.item_type = c.item_type AND o.tmdb_id = c.tmdb_id "
                    "AND o.deleted_at IS NULL)",
                    user, args.Arg(gone_files_cc::d::kMediaItemTypeSeason),
                    args.Arg(gone_files_cc::d::kMediaItemTypeSeries), containers),
        args.params());
    if (!result) return util::Fail(result.error());
  }
  // The first round clears the given rows and their containers; later rounds climb from whatever
  // was cleared. Since gone_at IS NOT NULL is required, a cleared row is not returned again, and
  // the climb stops where nothing above is held.
  for (std::vector<uint64_t> members = ids; !members.empty();) {
    SqlArgs args;
    std::string user = args.Arg(user_id);
    std::string id_array = args.IDArray(members);
    std::string containers = gone_files_cc::ContainersOf(args, user, id_array);
    auto result = Exec(fmt::format("UPDATE media_items c SET gone_at = NULL, updated_at = now() WHERE c.user_id = {} "
                                   "AND c.gone_at IS NOT NULL AND (c.id = ANY({}) OR {}) RETURNING c.id",
                                   user, id_array, containers),
                       args.params());
    if (!result) return util::Fail(result.error());
    members = gone_files_cc::ReturnedIDs(*result);
  }
  return util::Ok();
}

// The age test is strict: with a hold of 3600 seconds, a row marked at 10:00 is due just after
// 11:00. Containers are left out by the type list, and trashed rows are not filtered out.
util::Result<std::vector<MediaItem>> Store::ListHeldMediaFilesDue(const std::string& user_id, std::string_view folder,
                                                                  std::chrono::seconds hold) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(fmt::format("gone_at IS NOT NULL AND gone_at < now() - make_interval(secs => {}::bigint)",
                         args.Arg(static_cast<int64_t>(hold.count()))));
  args.Where("item_type = " + args.TextList({std::string(gone_files_cc::d::kMediaItemTypeMovie),
                                             std::string(gone_files_cc::d::kMediaItemTypeEpisode),
                                             std::string(gone_files_cc::d::kMediaItemTypeVideo)}));
  args.Where(AtOrUnderFolder(args, folder));
  return SelectItems(args, "ORDER BY id ASC");
}

// Repeats the age test because a file may have come back since the ids were listed; its cleared
// gone_at then drops the row from the result. FOR UPDATE holds the locks until the transaction
// ends, so call this inside the one that acts on the rows. Sorting by id makes two such calls lock
// shared rows in the same order.
util::Result<std::vector<MediaItem>> Store::LockHeldMediaFilesDue(const std::string& user_id,
                                                                  const std::vector<uint64_t>& ids,
                                                                  std::chrono::seconds hold) {
  if (ids.empty()) return std::vector<MediaItem>{};
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.IDList(ids));
  args.Where(fmt::format("gone_at IS NOT NULL AND gone_at < now() - make_interval(secs => {}::bigint)",
                         args.Arg(static_cast<int64_t>(hold.count()))));
  return SelectItems(args, "ORDER BY id ASC FOR UPDATE");
}

// A child of any state, trashed or held included, keeps its folder. Each pass removes one level,
// as a statement does not see its own deletions: for three nested empty folders, three passes
// delete and a fourth finds nothing and ends the loop.
util::Status Store::DeleteEmptyHeldFolders(const std::string& user_id) {
  // Folder items in folder items, level by level.
  for (bool deleted = true; deleted;) {
    SqlArgs args;
    auto result = Exec(fmt::format("DELETE FROM media_items d WHERE d.user_id = {} AND d.item_type = {} AND "
                                   "d.gone_at IS NOT NULL AND NOT EXISTS (SELECT 1 FROM media_items k WHERE "
                                   "k.user_id = d.user_id AND k.parent_id = d.id) RETURNING d.id",
                                   args.Arg(user_id), args.Arg(gone_files_cc::d::kMediaItemTypeDirectory)),
                       args.params());
    if (!result) return util::Fail(result.error());
    deleted = !result->empty();
  }
  return util::Ok();
}

}  // namespace media::store
