#include "media/store/file_identities.h"

#include <fmt/format.h>

#include <algorithm>

#include "media/store/item_row.h"
#include "media/store/sql_args.h"
#include "media/store/store.h"

namespace media::store {
namespace {

constexpr size_t kRowsPerStatement = 200;

}  // namespace

util::Result<std::vector<domain::MediaItem>> FileIdentities::ListByInodes(const std::string& user_id,
                                                                          const std::vector<int64_t>& inodes) {
  std::vector<domain::MediaItem> out;
  if (inodes.empty()) return out;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("file_inode = " + args.IDList(std::vector<uint64_t>(inodes.begin(), inodes.end())));
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  auto rows = pool_->Exec(fmt::format("SELECT {} FROM media_items{} ORDER BY id ASC", ItemColumns(), args.WhereSql()),
                          args.params());
  if (!rows) return util::Fail(rows.error());
  for (const auto& row : *rows) {
    auto item = ScanMediaItem(row);
    if (!item) return util::Fail(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

util::Status FileIdentities::Record(const std::string& user_id, const std::vector<domain::MediaItem>& items) {
  for (size_t begin = 0; begin < items.size(); begin += kRowsPerStatement) {
    const size_t end = std::min(items.size(), begin + kRowsPerStatement);
    std::vector<uint64_t> ids;
    std::vector<uint64_t> devices;
    std::vector<uint64_t> inodes;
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
    const std::string sql =
        "UPDATE media_items SET file_device = marks.file_device, file_inode = marks.file_inode "
        "FROM " +
        marks + args.WhereSql();
    if (auto recorded = pool_->Exec(sql, args.params()); !recorded) return util::Fail(recorded.error());
  }
  return util::Ok();
}

util::Result<std::set<uint64_t>> FileIdentities::FoldReplaced(const std::string& user_id,
                                                              const std::vector<std::pair<uint64_t, uint64_t>>& pairs) {
  std::set<uint64_t> folded;
  if (pairs.empty()) return folded;
  std::vector<uint64_t> olds;
  std::vector<uint64_t> news;
  for (const auto& [old_id, new_id] : pairs) {
    olds.push_back(old_id);
    news.push_back(new_id);
  }
  SqlArgs args;
  const std::string user = args.Arg(user_id);
  // Only pairs of the user's own rows.
  auto owned = pool_->Exec(fmt::format("SELECT o.id, n.id FROM unnest({1}, {2}) AS p(old_id, new_id) "
                                       "JOIN media_items o ON o.id = p.old_id AND o.user_id = {0} "
                                       "JOIN media_items n ON n.id = p.new_id AND n.user_id = {0} ORDER BY o.id",
                                       user, args.IDArray(olds), args.IDArray(news)),
                           args.params());
  if (!owned) return util::Fail(owned.error());
  if (owned->empty()) return folded;
  std::vector<uint64_t> copies;
  std::vector<uint64_t> keeps;
  for (const auto& row : *owned) {
    copies.push_back(row[0].as<uint64_t>());
    keeps.push_back(row[1].as<uint64_t>());
  }
  SqlArgs fold;
  const std::string copy_ids = fold.IDArray(copies);
  const std::string keep_ids = fold.IDArray(keeps);
  if (auto done = pool_->Exec(fmt::format("SELECT media_fold_file_copies({}, {})", copy_ids, keep_ids), fold.params());
      !done) {
    return util::Fail(done.error());
  }
  folded.insert(copies.begin(), copies.end());
  return folded;
}

}  // namespace media::store
