/*
 * Holds the core of the store: transactions, running statements, turning rows into items, a few
 * plain reads and the advisory locks. A store works either on the pool or bound to one
 * transaction, and an empty pool_ marks the second kind. Reads pass from SelectItems through
 * QueryItems to Exec, which picks the connection and the way of planning. WithTx creates the bound
 * store that the lock methods require.
 */
#include "media/store/store.h"

#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "util/dirpath.h"

namespace media::store {

using domain::MediaItem;

std::string LiveCondition(std::string_view table) {
  return fmt::format("{0}.deleted_at IS NULL AND {0}.gone_at IS NULL", table);
}

// pool_ is declared before querier_, so it is already set when its pointer is taken; it also keeps
// the pool alive for that pointer.
Store::Store(std::shared_ptr<db::Pool> pool) : pool_(std::move(pool)), querier_(pool_.get()) {}

util::Status Store::WithTx(const std::function<util::Status(Store&)>& fn) {
  if (pool_) {
    return pool_->Transact([&](db::Tx& tx) {
      // The bound store points at tx, so fn must not keep it beyond the call.
      Store bound(tx);
      return fn(bound);
    });
  }
  // Nested: a savepoint, so that a failure undoes fn's writes alone. One name
  // serves every depth: PostgreSQL rolls back to and releases the latest.
  constexpr std::string_view kSavepoint = "store_nested_tx";
  if (auto begun = ExecStatus(fmt::format("SAVEPOINT {}", kSavepoint)); !begun) return begun;
  util::Status status = util::Ok();
  // An exception has to undo the writes as well before it travels on to the caller.
  try {
    status = fn(*this);
  } catch (...) {
    (void)ExecStatus(fmt::format("ROLLBACK TO SAVEPOINT {}", kSavepoint));
    throw;
  }
  if (!status) {
    if (auto undone = ExecStatus(fmt::format("ROLLBACK TO SAVEPOINT {}", kSavepoint)); !undone) return undone;
  }
  // ROLLBACK TO keeps the savepoint, so it is released on failure too. Otherwise it would hide the
  // savepoint of the same name that an enclosing call set, and that call would roll back to the
  // wrong one.
  if (auto released = ExecStatus(fmt::format("RELEASE SAVEPOINT {}", kSavepoint)); !released) return released;
  return status;
}

util::Result<pqxx::result> Store::Exec(std::string_view sql, const db::Params& params, Plan plan) {
  // Within a transaction the plan choice has no effect, since the statement must run on that
  // transaction's connection.
  if (plan == Plan::kForValues && pool_) return pool_->ExecForValues(sql, params);
  return querier_->Exec(sql, params);
}

util::Status Store::ExecStatus(std::string_view sql, const db::Params& params) {
  auto result = Exec(sql, params);
  if (!result) return util::Fail(result.error());
  return util::Ok();
}

util::Result<std::vector<MediaItem>> Store::QueryItems(std::string_view sql, const db::Params& params, Plan plan) {
  auto result = Exec(sql, params, plan);
  if (!result) return util::Fail(result.error());
  std::vector<MediaItem> items;
  items.reserve(result->size());
  for (const auto& row : *result) {
    auto item = ScanMediaItem(row);
    // One row that cannot be read fails the whole list, so a caller never takes a shortened list
    // for a complete one.
    if (!item) return util::Fail(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

util::Result<std::vector<MediaItem>> Store::SelectItems(const SqlArgs& args, std::string_view tail, Plan plan) {
  std::string sql = "SELECT " + ItemColumns() + " FROM media_items" + args.WhereSql();
  if (!tail.empty()) sql += " " + std::string(tail);
  return QueryItems(sql, args.params(), plan);
}

util::Result<int64_t> Store::QueryCount(std::string_view sql, const db::Params& params, Plan plan) {
  auto result = Exec(sql, params, plan);
  if (!result) return util::Fail(result.error());
  // An aggregate may yield NULL or a grouped query no row; both count as 0.
  if (result->empty() || (*result)[0][0].is_null()) return 0;
  return (*result)[0][0].as<int64_t>();
}

util::Result<int64_t> Store::CountItems(const SqlArgs& args) {
  return QueryCount("SELECT COUNT(*) FROM media_items" + args.WhereSql(), args.params());
}

util::Result<MediaItem> Store::GetMediaByID(const std::string& user_id, uint64_t id) {
  return SelectLiveByID(user_id, id, "LIMIT 1");
}

util::Result<MediaItem> Store::SelectLiveByID(const std::string& user_id, uint64_t id, std::string_view tail) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.Arg(id));
  args.Where(LiveCondition());
  auto items = SelectItems(args, tail);
  if (!items) return util::Fail(items.error());
  // An unknown id, another user's item, and a trashed or held row all give this same error.
  if (items->empty()) return util::Fail(kErrRecordNotFound);
  return std::move(items->front());
}

util::Result<std::vector<MediaItem>> Store::ListOtherMediaItems(const std::string& user_id) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(fmt::format("item_type IN ({}, {})", args.Arg(domain::kMediaItemTypeDirectory),
                         args.Arg(domain::kMediaItemTypeVideo)));
  args.Where(LiveCondition());
  return SelectItems(args, "ORDER BY id ASC");
}

// There is no live condition here, so trashed and held rows are counted too.
util::Result<int64_t> Store::CountAllMediaItems(const std::string& user_id) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  return CountItems(args);
}

util::Status Store::AdvisoryLock(const std::string& user_id, const std::string& key) {
  // The lock lasts until its transaction ends. On the pool that would be the end of the statement
  // itself, and nothing would be protected afterwards.
  if (pool_) return util::Fail("advisory lock needs a transaction");
  // Both texts are hashed to 32-bit numbers, so two different keys may share a lock; that costs a
  // needless wait but never lets two holders of one key run together.
  return ExecStatus("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))", {user_id, key});
}

util::Status Store::AcquireMediaItemKeyLock(const std::string& user_id, std::string_view item_type,
                                            std::string_view tmdb_id) {
  // Without this check, all items of a type that lack an id would queue on one key such as
  // "Movie:".
  if (tmdb_id.empty()) return util::Fail("tmdb id is empty");
  return AdvisoryLock(user_id, fmt::format("{}:{}", item_type, tmdb_id));
}

util::Status Store::AcquireDirectoryPathLock(const std::string& user_id, std::string_view dir_path) {
  // Normalising first makes different spellings of one folder take the same lock.
  return AdvisoryLock(user_id, "directory:" + util::NormalizeDirectoryPath(dir_path));
}

util::Status Store::AcquireMediaFilePathLock(const std::string& user_id, std::string_view file_path) {
  // The prefix keeps this key apart from the folder lock of an equal path.
  return AdvisoryLock(user_id, "file:" + std::string(file_path));
}

}  // namespace media::store
