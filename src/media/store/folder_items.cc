/*
 * Answers questions about what a folder holds, by two routes. Some methods follow parent_id, which
 * links a row to its folder item; others go by path, for rows known only by where their file lies.
 * SQL can narrow a path query to what lies below a folder, and DirectlyIn then keeps the rows
 * whose own directory is that folder. The queries are restricted to one user, and most of them to
 * live rows.
 */
#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/item_row.h"
#include "media/store/path_rule.h"
#include "media/store/store.h"
#include "util/dirpath.h"

namespace media::store {

using domain::DirectoryStats;
using domain::MediaItem;

namespace {
namespace folder_items_cc {

namespace d = domain;

// Drops what lies deeper than one level. For "/m/a", "/m/a/x.mkv" stays and "/m/a/b/y.mkv" goes.
// The folder is normalised first so that the plain string comparison does not depend on how the
// caller spelt it. The order of the items is kept.
std::vector<MediaItem> DirectlyIn(std::vector<MediaItem> items, std::string_view dir) {
  std::string folder = util::NormalizeDirectoryPath(dir);
  std::vector<MediaItem> out;
  for (auto& item : items) {
    if (ItemDirectory(item.Path) == folder) out.push_back(std::move(item));
  }
  return out;
}

}  // namespace folder_items_cc
}  // namespace

util::Result<DirectoryStats> Store::GetDirectoryDatabaseStats(const std::string& user_id, std::string_view dir) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(UnderFolder(args, dir));
  // An aggregate without GROUP BY returns exactly one row, so reading row 0 below is sound even
  // for an empty folder, which gives a count of 0 and a NULL maximum. There is no condition on
  // type or liveness here, unlike in the video count below.
  auto result = Exec(fmt::format("SELECT COUNT(*) AS file_count, {} AS last_update FROM media_items{}",
                                 db::EpochMicros("MAX(updated_at)"), args.WhereSql()),
                     args.params());
  if (!result) return util::Fail(result.error());
  DirectoryStats stats;
  const auto& row = (*result)[0];
  stats.FileCount = row[0].as<int64_t>();
  stats.LastUpdate = db::ReadTime(row[1]);
  return stats;
}

util::Result<uint64_t> Store::GetLibraryVideoCountByPath(const std::string& user_id, std::string_view library_path) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  args.Where(AtOrUnderFolder(args, library_path));
  // Folder items and other types are left out, so the count is one of playable files.
  args.Where("item_type = " + args.TextList({std::string(folder_items_cc::d::kMediaItemTypeVideo),
                                             std::string(folder_items_cc::d::kMediaItemTypeMovie),
                                             std::string(folder_items_cc::d::kMediaItemTypeEpisode)}));
  auto count = CountItems(args);
  if (!count) return util::Fail(count.error());
  return static_cast<uint64_t>(*count);
}

util::Result<std::vector<MediaItem>> Store::ListMediaByParentID(const std::string& user_id, uint64_t parent_id) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND parent_id = {}", args.Arg(user_id), args.Arg(parent_id)));
  args.Where(LiveCondition());
  // Sub-folders come first, then the rest, each by title. The id settles equal titles, so the
  // order is the same from call to call.
  return SelectItems(args, "ORDER BY CASE WHEN item_type = 'Directory' THEN 0 ELSE 1 END ASC, title ASC, id ASC");
}

util::Result<std::vector<MediaItem>> Store::ListDirectVideoChildren(const std::string& user_id, uint64_t parent_id) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND parent_id = {} AND item_type = {}", args.Arg(user_id), args.Arg(parent_id),
                         args.Arg(folder_items_cc::d::kMediaItemTypeVideo)));
  args.Where(LiveCondition());
  return SelectItems(args, "ORDER BY id ASC");
}

util::Result<int64_t> Store::CountDirectChildren(const std::string& user_id, uint64_t parent_id) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND parent_id = {}", args.Arg(user_id), args.Arg(parent_id)));
  // Tests deleted_at alone instead of using LiveCondition, so a row with gone_at set still counts
  // as a child. Children of every type are counted.
  args.Where("deleted_at IS NULL");
  return CountItems(args);
}

util::Result<std::vector<MediaItem>> Store::ListDirectChildren(const std::string& user_id, uint64_t parent_id) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND parent_id = {}", args.Arg(user_id), args.Arg(parent_id)));
  // The same conditions as in CountDirectChildren; change both together or the count and the list
  // will disagree.
  args.Where("deleted_at IS NULL");
  return SelectItems(args, "ORDER BY id ASC");
}

util::Result<std::map<uint64_t, std::vector<MediaItem>>> Store::ListMediaPreviewChildrenByParentIDs(
    const std::string& user_id, const std::vector<uint64_t>& parent_ids, int per_parent) {
  std::map<uint64_t, std::vector<MediaItem>> previews;
  // Nothing to ask for gives an empty map. A parent without matching children has no key in the
  // result either, so callers must look it up with find.
  if (parent_ids.empty() || per_parent <= 0) return previews;
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND parent_id = {} AND item_type <> {}", args.Arg(user_id),
                         args.IDList(parent_ids), args.Arg(folder_items_cc::d::kMediaItemTypeDirectory)));
  args.Where(LiveCondition());
  // Numbers each parent's children from 1 by title. The limit needs an outer query, because a
  // window function cannot be used in the WHERE of its own SELECT. With per_parent 3, a parent
  // with 5 children gets numbers 1 to 5 and keeps 1 to 3.
  std::string inner =
      "SELECT media_items.*, ROW_NUMBER() OVER (PARTITION BY parent_id ORDER BY title ASC, id ASC) AS row_num "
      "FROM media_items" +
      args.TakeWhereSql();
  std::string sql = fmt::format(
      "SELECT {} FROM ({}) AS ranked_children WHERE ranked_children.row_num <= {} ORDER BY "
      "ranked_children.parent_id ASC, ranked_children.row_num ASC",
      ItemColumns("ranked_children"), inner, args.Arg(per_parent));
  auto items = QueryItems(sql, args.params());
  if (!items) return util::Fail(items.error());
  // The rows arrive by parent and number, so appending keeps each list in title order.
  for (auto& item : *items) previews[item.ParentID].push_back(std::move(item));
  return previews;
}

util::Result<std::vector<MediaItem>> Store::ListVideoItemsByExactParentPath(const std::string& user_id,
                                                                            std::string_view dir) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND item_type = {}", args.Arg(user_id),
                         args.Arg(folder_items_cc::d::kMediaItemTypeVideo)));
  // Takes only rows that are not linked to a folder item.
  args.Where("parent_id = 0");
  args.Where(UnderFolder(args, dir));
  args.Where(LiveCondition());
  auto items = SelectItems(args, "ORDER BY id ASC");
  if (!items) return util::Fail(items.error());
  // The SQL above also matches files in deeper folders, so this step is what makes the parent path
  // exact.
  return folder_items_cc::DirectlyIn(std::move(*items), dir);
}

util::Result<int64_t> Store::CountTopLevelVideosByExactParentPath(const std::string& user_id, std::string_view dir) {
  // Loads the rows and counts them here, since the exact-folder test is made in C++ and not in
  // SQL. A COUNT(*) with the same conditions would include deeper files.
  auto items = ListVideoItemsByExactParentPath(user_id, dir);
  if (!items) return util::Fail(items.error());
  return static_cast<int64_t>(items->size());
}

util::Result<std::vector<MediaItem>> Store::ListTopLevelDirectoryEligibleChildrenByPath(const std::string& user_id,
                                                                                        std::string_view dir) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("item_type = " + args.TextList({std::string(folder_items_cc::d::kMediaItemTypeVideo),
                                             std::string(folder_items_cc::d::kMediaItemTypeDirectory)}));
  args.Where("parent_id = 0");
  args.Where(UnderFolder(args, dir));
  args.Where(LiveCondition());
  auto items = SelectItems(args, "ORDER BY id ASC");
  if (!items) return util::Fail(items.error());
  return folder_items_cc::DirectlyIn(std::move(*items), dir);
}

}  // namespace media::store
