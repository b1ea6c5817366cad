/*
 * Finds item rows by the inode of their file and records devices and inodes on rows in bulk. Both
 * methods put the user's id in the conditions and run directly on the pool. ListByInodes gives
 * whole items for the caller to compare, and Record writes back the identities that items hold.
 */
#include "media/store/file_identities.h"

#include <fmt/format.h>

#include <algorithm>

#include "media/store/item_row.h"
#include "media/store/sql_args.h"
#include "media/store/store.h"

namespace media::store {
namespace {
namespace file_identities_cc {

constexpr size_t kRowsPerStatement = 200;

}  // namespace file_identities_cc
}  // namespace

util::Result<std::vector<domain::MediaItem>> FileIdentities::ListByInodes(const std::string& user_id,
                                                                          const std::vector<int64_t>& inodes) {
  std::vector<domain::MediaItem> out;
  // Without inodes there is nothing to match, so no statement is sent.
  if (inodes.empty()) return out;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  // Only the inode is matched. Inode numbers are unique only within one file system, so two
  // unrelated files can share one; a caller has to compare FileDevice as well before taking a row
  // for the same file.
  args.Where("file_inode = " + args.IDList(std::vector<uint64_t>(inodes.begin(), inodes.end())));
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  auto rows = pool_->Exec(fmt::format("SELECT {} FROM media_items{} ORDER BY id ASC", ItemColumns(), args.WhereSql()),
                          args.params());
  if (!rows) return util::Fail(rows.error());
  for (const auto& row : *rows) {
    auto item = ScanMediaItem(row);
    // One row that cannot be read fails the whole call, so a caller never gets a partial list.
    if (!item) return util::Fail(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

util::Status FileIdentities::Record(const std::string& user_id, const std::vector<domain::MediaItem>& items) {
  for (size_t begin = 0; begin < items.size(); begin += file_identities_cc::kRowsPerStatement) {
    const size_t end = std::min(items.size(), begin + file_identities_cc::kRowsPerStatement);
    std::vector<uint64_t> ids;
    std::vector<uint64_t> devices;
    std::vector<uint64_t> inodes;
    // The three arrays must stay equal in length and order, since unnest joins their elements by
    // position into one row of marks.
    for (size_t i = begin; i < end; ++i) {
      ids.push_back(items[i].ID);
      devices.push_back(static_cast<uint64_t>(items[i].FileDevice));
      inodes.push_back(static_cast<uint64_t>(items[i].FileInode));
    }
    SqlArgs args;
    const std::string id_list = args.IDArray(ids);
    const std::string marks = fmt::format("unnest({}, {}, {}) AS marks(id, file_device, file_inode)", id_list,
                                          args.IDArray(devices), args.IDArray(inodes));
    args.Where("media_items.user_id = " + args.Arg(user_id));
    // Spelt out for the primary key, so that the rows are found by id.
    args.Where("media_items.id = ANY(" + id_list + ")");
    args.Where("media_items.id = marks.id");
    // Unlike a fill of missing values, this overwrites what the row held. An item whose id matches
    // no row is passed over without an error.
    const std::string sql =
        "UPDATE media_items SET file_device = marks.file_device, file_inode = marks.file_inode "
        "FROM " +
        marks + args.WhereSql();
    if (auto recorded = pool_->Exec(sql, args.params()); !recorded) return util::Fail(recorded.error());
  }
  return util::Ok();
}

}  // namespace media::store
