/*
 * Counts a user's episodes under one series or season in a single query, split into live, gone and
 * deleted.
 */
#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/store.h"

namespace media::store {

util::Result<TVFamilyCounts> Store::CountTVFamily(const std::string& user_id, std::string_view item_type,
                                                  const std::string& tmdb_id) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("item_type = " + args.Arg(domain::kMediaItemTypeEpisode));
  // Any type other than series is matched on parent_tmdb_id, as a season is.
  const bool series = item_type == domain::kMediaItemTypeSeries;
  args.Where(fmt::format("{} = {}", series ? "top_tmdb_id" : "parent_tmdb_id", args.Arg(tmdb_id)));
  // A row with both deleted_at and gone_at set falls in the third count, not the second.
  auto result = Exec(fmt::format("SELECT count(*) FILTER (WHERE {}), "
                                 "count(*) FILTER (WHERE deleted_at IS NULL AND gone_at IS NOT NULL), "
                                 "count(*) FILTER (WHERE deleted_at IS NOT NULL) FROM media_items{}",
                                 LiveCondition(), args.WhereSql()),
                     args.params());
  if (!result) return util::Fail(result.error());
  // An aggregate without GROUP BY yields one row even when nothing matches.
  const auto& row = (*result)[0];
  return TVFamilyCounts{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<int64_t>()};
}

}  // namespace media::store
