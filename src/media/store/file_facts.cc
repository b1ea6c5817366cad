/*
 * Writes to item rows what is known of the files behind them. One method stores an item's file
 * facts, one moves a row to a new path if it is still at the old one, and one fills in missing
 * modification times in batches. The first two also bring the row's new updated_at back into the
 * caller's item.
 */
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {
namespace {
namespace file_facts_cc {

// With 450 times the loop below sends batches of 200, 200 and 50.
constexpr size_t kTimesPerStatement = 200;

const db::RowTable<domain::MediaItem>& ChangeTime() {
  static const auto* table = new db::RowTable<domain::MediaItem>(ItemTable().Only({"updated_at"}));
  return *table;
}
const db::CheckedAtStart checked(ChangeTime);

}  // namespace file_facts_cc
}  // namespace

util::Status Store::UpdateMediaFileFacts(domain::MediaItem& item) {
  SqlArgs args;
  std::string update = ItemFileFacts().UpdateSql(item, args.Bind());
  args.Where("user_id = " + args.Arg(item.UserID));
  args.Where("id = " + args.Arg(item.ID));
  const auto& changed = file_facts_cc::ChangeTime();
  // Only updated_at is read back, and ReadInto puts it in the item, which already holds the facts
  // just written.
  auto result = Exec(fmt::format("{}{} RETURNING {}", update, args.WhereSql(), changed.SelectList()), args.params());
  if (!result) return util::Fail(result.error());
  if (result->empty()) return util::Fail(kErrRecordNotFound);
  return changed.ReadInto((*result)[0], item);
}

// The item carries the new path, parent, device and inode, while `from` is the path the caller
// last saw. The result is false, not an error, when no row matched.
util::Result<bool> Store::MoveMediaFilePath(domain::MediaItem& item, const std::string& from) {
  SqlArgs args;
  std::string assignments =
      fmt::format("path = {}, parent_id = {}, file_device = {}, file_inode = {}, gone_at = NULL, updated_at = now()",
                  args.Arg(item.Path), args.Arg(item.ParentID), args.Arg(item.FileDevice), args.Arg(item.FileInode));
  args.Where("user_id = " + args.Arg(item.UserID));
  args.Where("id = " + args.Arg(item.ID));
  // Guards against a concurrent move: if the row has left `from` since the caller read it, nothing
  // is updated and the other change stands.
  args.Where("path = " + args.Arg(from));
  auto result = Exec(fmt::format("UPDATE media_items SET {}{} RETURNING {}", assignments, args.WhereSql(),
                                 db::EpochMicros("updated_at")),
                     args.params());
  if (!result) return util::Fail(result.error());
  if (result->empty()) return false;
  item.UpdatedAt = db::ReadTime((*result)[0][0]).value_or(util::SysTime{});
  // A held row found at its new path comes back with what holds it.
  if (std::exchange(item.GoneAt, std::nullopt)) {
    // Whether this runs depends on the GoneAt the caller passed in, which the exchange has just
    // cleared to match the row. The move itself has already been executed when this fails.
    if (auto shown = ShowReturnedMediaFiles(item.UserID, {item.ID}); !shown) return util::Fail(shown.error());
  }
  return true;
}

util::Status Store::RecordMediaFileModTimes(const std::string& user_id,
                                            const std::vector<std::pair<uint64_t, util::SysTime>>& times) {
  for (size_t begin = 0; begin < times.size(); begin += file_facts_cc::kTimesPerStatement) {
    size_t end = std::min(times.size(), begin + file_facts_cc::kTimesPerStatement);
    std::vector<std::string> ids;
    std::vector<std::string> stamps;
    // Ids and stamps are pushed in step because unnest pairs the two arrays by position.
    for (size_t i = begin; i < end; ++i) {
      ids.push_back(std::to_string(times[i].first));
      stamps.push_back(util::FormatRFC3339(times[i].second, true));
    }
    SqlArgs args;
    // Bound once and used twice, in the unnest and in the ANY condition, so both see the same ids.
    std::string id_list = args.Arg(TextArrayLiteral(ids)) + "::bigint[]";
    std::string marks = fmt::format("unnest({}, {}::timestamptz[]) AS marks(id, file_mod_time)", id_list,
                                    args.Arg(TextArrayLiteral(stamps)));
    args.Where("media_items.user_id = " + args.Arg(user_id));
    // Spelt out for the primary key, so that the rows are found by id.
    args.Where("media_items.id = ANY(" + id_list + ")");
    args.Where("media_items.id = marks.id");
    // A time already recorded is kept, so repeating a call changes nothing in rows that have one.
    args.Where("media_items.file_mod_time IS NULL");
    std::string sql = "UPDATE media_items SET file_mod_time = marks.file_mod_time FROM " + marks + args.WhereSql();
    // The first failure ends the loop, and later batches are not sent.
    if (auto recorded = ExecStatus(sql, args.params()); !recorded) return recorded;
  }
  return util::Ok();
}

}  // namespace media::store
