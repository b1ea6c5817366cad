/*
 * Builds the catalogue items that one file stands for, without storing them. A path or a found
 * file becomes a bare item, the meta processor fills it, and an episode is then joined by the
 * series and season items the user's catalogue lacks. The filling must come first, because the
 * hierarchy is worked out from the type, ids and season number it leaves in the item. Any failure
 * ends the build with an error and no partial list.
 */
#include <fmt/format.h>

#include <set>

#include "media/command/operator.h"
#include "media/command/tv_canonical.h"
#include "media/domain/media_item_type.h"

namespace media::command {
namespace {
namespace build_items_cc {

// Within one build: which series and season keys were already decided.
using tvKeySet = std::set<std::string>;

// Fills a virtual season from the episode and its number alone, with no call to the meta
// processor. The season hangs under the series, so its parent is the episode's top id.
void fillVirtualSeasonItem(domain::MediaItem& season, const domain::MediaItem& episode) {
  season.ParentTmdbID = episode.TopTmdbID;
  season.Title = virtualSeasonTitle(season.SeasonNumber);
}

// True when no row of the type and id exists, shown, held or trashed (the
// file's row shows it again when stored), and none was decided yet.
util::Result<bool> shouldCreateTVItem(const MediaOperator& op, std::string_view item_type, const std::string& tmdb_id,
                                      tvKeySet& keys) {
  // An empty id would make all unidentified items of a type share one key and one lookup, so it is
  // an error and not a "no".
  if (tmdb_id.empty()) return util::Fail(fmt::format("{} tmdb id is empty", item_type));
  // The type is part of the key so that a series and a season with equal ids stay apart.
  std::string key = fmt::format("{}:{}", item_type, tmdb_id);
  if (keys.contains(key)) return false;
  auto found = op.Store->FindMediaItemByTypeAndTmdbID(op.UserID, item_type, tmdb_id, store::RowsSeen::kAll);
  if (!found) return util::Fail(found.error());
  if (found->has_value()) return false;
  // Recorded only when the answer is yes, so for one key set a given type and id is approved at
  // most once.
  keys.insert(std::move(key));
  return true;
}

// An empty optional means there is nothing to add, which is a success; only a failed lookup or
// fill is an error.
util::Result<std::optional<domain::MediaItem>> ensureTVSeries(const MediaOperator& op, const util::Context& ctx,
                                                              const std::string& series_id, tvKeySet& keys) {
  auto create = shouldCreateTVItem(op, domain::kMediaItemTypeSeries, series_id, keys);
  if (!create) return util::Fail(create.error());
  if (!*create) return std::nullopt;
  domain::MediaItem series;
  series.UserID = op.UserID;
  series.ItemType = domain::kMediaItemTypeSeries;
  series.TmdbID = series_id;
  if (auto filled = op.MetaProcessor.ProcessTVSeriesByTmdbID(ctx, series, series_id); !filled) {
    return util::Fail(filled.error());
  }
  return series;
}

// Reads the episode's ParentTmdbID as the season's own id and its TopTmdbID as the series id, so
// the episode must already be processed.
util::Result<std::optional<domain::MediaItem>> ensureTVSeason(const MediaOperator& op, const util::Context& ctx,
                                                              const domain::MediaItem& episode, tvKeySet& keys) {
  auto create = shouldCreateTVItem(op, domain::kMediaItemTypeSeason, episode.ParentTmdbID, keys);
  if (!create) return util::Fail(create.error());
  if (!*create) return std::nullopt;
  domain::MediaItem season;
  season.UserID = op.UserID;
  season.ItemType = domain::kMediaItemTypeSeason;
  season.TmdbID = episode.ParentTmdbID;
  season.TopTmdbID = episode.TopTmdbID;
  season.SeasonNumber = episode.SeasonNumber;
  // Virtual seasons return before the processor call below, which asks for a season by its number.
  if (isVirtualSeasonNumber(season.SeasonNumber)) {
    fillVirtualSeasonItem(season, episode);
    return season;
  }
  if (auto filled = op.MetaProcessor.ProcessTVSeasonByTmdbID(ctx, season, episode.TopTmdbID,
                                                             static_cast<int>(episode.SeasonNumber));
      !filled) {
    return util::Fail(filled.error());
  }
  return season;
}

util::Result<std::vector<domain::MediaItem>> buildMediaItemsWithTVHierarchy(const MediaOperator& op,
                                                                            const util::Context& ctx,
                                                                            domain::MediaItem item, tvKeySet& keys) {
  std::vector<domain::MediaItem> out;
  // Anything but an episode has no parents to add and comes back as the only item.
  if (item.ItemType != domain::kMediaItemTypeEpisode) {
    out.push_back(std::move(item));
    return out;
  }
  // Both parents are settled before anything is pushed, and the item is moved last because the two
  // calls still read it.
  auto series = ensureTVSeries(op, ctx, item.TopTmdbID, keys);
  if (!series) return util::Fail(series.error());
  auto season = ensureTVSeason(op, ctx, item, keys);
  if (!season) return util::Fail(season.error());
  // Parents come before children: a new episode may yield series, season, episode; with both
  // parents known it yields the episode alone. The first star opens the Result, the second the
  // optional.
  if (*series) out.push_back(std::move(**series));
  if (*season) out.push_back(std::move(**season));
  out.push_back(std::move(item));
  return out;
}

// The items of the file at `item`'s path, from what its probe and TMDB tell.
util::Result<std::vector<domain::MediaItem>> buildMediaItemsOfFile(const MediaOperator& op, const util::Context& ctx,
                                                                   domain::MediaItem item) {
  item.UserID = op.UserID;
  if (auto processed = op.MetaProcessor.ProcessWithContext(ctx, item); !processed) {
    return util::Fail(processed.error());
  }
  // Lives for this one build; parents created by earlier builds are recognised through the store
  // instead.
  tvKeySet keys;
  return buildMediaItemsWithTVHierarchy(op, ctx, std::move(item), keys);
}

}  // namespace build_items_cc
}  // namespace

util::Result<std::vector<domain::MediaItem>> MediaOperator::BuildMediaItemsForPath(const std::string& path) const {
  return BuildMediaItemsForPathWithContext(util::Context::Background(), path);
}

// Only the path is set, so size, time, device and inode keep their defaults unless the processor
// fills them.
util::Result<std::vector<domain::MediaItem>> MediaOperator::BuildMediaItemsForPathWithContext(
    const util::Context& ctx, const std::string& path) const {
  domain::MediaItem item;
  item.Path = path;
  return build_items_cc::buildMediaItemsOfFile(*this, ctx, std::move(item));
}

// Takes over the file facts already gathered with the path, setting them before the processor
// runs.
util::Result<std::vector<domain::MediaItem>> MediaOperator::BuildMediaItemsForFoundFileWithContext(
    const util::Context& ctx, const domain::FoundFile& file) const {
  domain::MediaItem item;
  item.Path = file.Path;
  item.FileSize = file.Size;
  // The time passes through RecordedFileTime, so compare a raw ModTime with this field only after
  // the same conversion.
  item.FileModTime = domain::RecordedFileTime(file.ModTime);
  item.FileDevice = file.Device;
  item.FileInode = file.Inode;
  return build_items_cc::buildMediaItemsOfFile(*this, ctx, std::move(item));
}

}  // namespace media::command
