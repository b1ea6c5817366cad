/*
 * Reads a user's media items by type and identifier, by path, by library folder or by id. Each
 * lookup fills one SqlArgs with the owner and the visibility asked for, adds its own conditions
 * and passes it to SelectItems with an order text. Text got from a SqlArgs refers to the values
 * held in it, so it belongs only in the statement built from that same object. Single-row lookups
 * sort and limit in SQL, then turn the list into an optional or a not-found error.
 */
#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "media/store/path_rule.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;
namespace d = domain;

// The lookups below that filter by these types share this list, so a type added here widens all of
// them at once.
std::vector<std::string> FileBackedMediaItemTypes() {
  return {std::string(d::kMediaItemTypeMovie), std::string(d::kMediaItemTypeEpisode),
          std::string(d::kMediaItemTypeVideo)};
}

namespace {
namespace lookups_cc {

// The rows a lookup sees, and the order that takes a shown row first.
void ScopeTo(SqlArgs& args, const std::string& user_id, RowsSeen seen) {
  args.Where("user_id = " + args.Arg(user_id));
  // kAll meets neither test, so deleted rows come back too. kShownOrHeld checks deleted_at alone,
  // so a row with gone_at set still passes.
  if (seen == RowsSeen::kShown) args.Where(LiveCondition());
  if (seen == RowsSeen::kShownOrHeld) args.Where("deleted_at IS NULL");
}
void ScopeTo(SqlArgs& args, const std::string& user_id, bool include_deleted) {
  ScopeTo(args, user_id, include_deleted ? RowsSeen::kAll : RowsSeen::kShown);
}
// False sorts before true: of id 5 deleted, id 9 with only gone_at set and id 12 with neither, 12
// is taken; without 12 it is 9. The lowest id breaks ties.
constexpr std::string_view kShownFirst = "ORDER BY deleted_at IS NOT NULL, gone_at IS NOT NULL, id ASC LIMIT 1";

// No row is a success holding an empty optional, so callers check for an error first and for a
// value second.
util::Result<std::optional<MediaItem>> First(util::Result<std::vector<MediaItem>> items) {
  if (!items) return util::Fail(items.error());
  if (items->empty()) return std::optional<MediaItem>();
  return std::optional<MediaItem>(std::move(items->front()));
}

// No row is an error here, and callers tell it from a failed query by comparing with
// kErrRecordNotFound.
util::Result<MediaItem> FirstOrNotFound(util::Result<std::vector<MediaItem>> items) {
  if (!items) return util::Fail(items.error());
  if (items->empty()) return util::Fail(kErrRecordNotFound);
  return std::move(items->front());
}

}  // namespace lookups_cc
}  // namespace

util::Result<std::optional<MediaItem>> Store::FindMediaItemByTypeAndTmdbID(const std::string& user_id,
                                                                           std::string_view item_type,
                                                                           const std::string& tmdb_id, RowsSeen seen) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, seen);
  args.Where(fmt::format("item_type = {} AND tmdb_id = {}", args.Arg(item_type), args.Arg(tmdb_id)));
  return lookups_cc::First(SelectItems(args, lookups_cc::kShownFirst));
}

util::Result<std::optional<MediaItem>> Store::FindMediaItemByTypeAndPath(const std::string& user_id,
                                                                         std::string_view item_type,
                                                                         const std::string& path, RowsSeen seen) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, seen);
  args.Where(fmt::format("item_type = {} AND path = {}", args.Arg(item_type), args.Arg(path)));
  return lookups_cc::First(SelectItems(args, lookups_cc::kShownFirst));
}

// When one path has rows of several types, kFileBackedTypeRank decides first and the lowest id
// breaks the tie.
util::Result<MediaItem> Store::GetFileBackedMediaByPath(const std::string& user_id, const std::string& path,
                                                        bool include_deleted) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, include_deleted);
  args.Where("path = " + args.Arg(path));
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  return lookups_cc::FirstOrNotFound(
      SelectItems(args, fmt::format("ORDER BY {} ASC, id ASC LIMIT 1", kFileBackedTypeRank)));
}

util::Result<std::vector<MediaItem>> Store::GetMediaItemsByLibraryPath(const std::string& user_id,
                                                                       const std::string& library_path,
                                                                       bool include_deleted) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, include_deleted);
  args.Where("item_type <> " + args.Arg(d::kMediaItemTypeDirectory));
  args.Where(AtOrUnderFolder(args, library_path));
  return SelectItems(args, "ORDER BY id ASC");
}

util::Result<std::vector<MediaItem>> Store::GetMediaItemsOutsideLibraryPaths(
    const std::string& user_id, const std::vector<std::string>& library_paths, bool include_deleted) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, include_deleted);
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  // An empty filter text adds no condition, and the result is then every file-backed row in scope.
  if (std::string outside = BuildOutsideLibraryPathsFilter(args, library_paths); !outside.empty()) {
    args.Where(outside);
  }
  return SelectItems(args, "ORDER BY id ASC");
}

util::Result<std::vector<MediaItem>> Store::ListLibraryTopLevelDisplayMedia(const std::string& user_id,
                                                                            const std::string& library_path,
                                                                            bool include_deleted) {
  SqlArgs args;
  // The owner's placeholder is kept because the statement uses it twice, in the inner select and
  // in the outer conditions, which is why ScopeTo is not called here.
  std::string user = args.Arg(user_id);
  std::string live = include_deleted ? "" : " AND " + LiveCondition();
  std::string library_items = fmt::format("SELECT * FROM media_items WHERE user_id = {}{} AND {}", user, live,
                                          AtOrUnderFolder(args, library_path));
  std::string top_level =
      fmt::format("parent_id = 0 AND item_type = {} AND {}",
                  args.TextList({std::string(d::kMediaItemTypeDirectory), std::string(d::kMediaItemTypeMovie),
                                 std::string(d::kMediaItemTypeVideo)}),
                  AtOrUnderFolder(args, library_path));
  // A series is found through its episodes, not its own path: an episode under the folder with
  // top_tmdb_id '42' brings in the series whose tmdb_id is '42'. Empty ids are left out, or
  // episodes without one would pull in every series that also lacks one. Unless deleted rows are
  // included, both the episode and the series must be live.
  std::string series = fmt::format(
      "item_type = {} AND tmdb_id IN (SELECT DISTINCT top_tmdb_id FROM ({}) AS library_items WHERE item_type = {} "
      "AND top_tmdb_id <> '')",
      args.Arg(d::kMediaItemTypeSeries), library_items, args.Arg(d::kMediaItemTypeEpisode));
  args.Where("user_id = " + user);
  if (!include_deleted) args.Where(LiveCondition());
  args.Where(fmt::format("({}) OR ({})", top_level, series));
  return SelectItems(args, "ORDER BY CASE WHEN item_type = 'Directory' THEN 0 ELSE 1 END ASC, title ASC, id ASC");
}

util::Result<std::vector<MediaItem>> Store::ListMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids,
                                                           bool include_deleted) {
  // An empty list returns without a query. Otherwise rows come in id order, not in the order of
  // `ids`, and ids that match nothing are simply absent, so callers must pair them by id.
  if (ids.empty()) return std::vector<MediaItem>();
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, include_deleted);
  args.Where("id = " + args.IDList(ids));
  return SelectItems(args, "ORDER BY id ASC");
}

util::Result<std::vector<MediaItem>> Store::ListFileBackedMediaByPaths(const std::string& user_id,
                                                                       const std::vector<std::string>& paths,
                                                                       bool include_deleted) {
  if (paths.empty()) return std::vector<MediaItem>();
  SqlArgs args;
  std::string user = args.Arg(user_id);
  args.Where("user_id = " + user);
  if (!include_deleted) args.Where(LiveCondition());
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  args.Where(AtOrUnderAnyFolder(args, paths, user));
  // The planner cannot see how narrow each folder's range is, prices the
  // lookup far above its cost and would compile it before a run of a
  // millisecond.
  util::Result<std::vector<MediaItem>> items = std::vector<MediaItem>();
  // SET LOCAL lasts until the transaction ends, so the select must run through `tx` to be affected
  // by it. The rows leave the lambda through `items`, while the returned status makes a failed
  // select fail the transaction as well.
  auto status = WithTx([&](Store& tx) -> util::Status {
    if (auto off = tx.ExecStatus("SET LOCAL jit = off"); !off) return off;
    items = tx.SelectItems(args, "ORDER BY id ASC");
    return items ? util::Ok() : util::Fail(items.error());
  });
  if (!status) return util::Fail(status.error());
  return items;
}

util::Result<std::vector<MediaItem>> Store::ListFileBackedMediaItems(const std::string& user_id) {
  SqlArgs args;
  lookups_cc::ScopeTo(args, user_id, false);
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  args.Where("path <> ''");
  return SelectItems(args, "ORDER BY id ASC");
}

}  // namespace media::store
