/*
 * Turns a row back into a plain video in two ways: by clearing the match fields of the given row,
 * or by starting a new row and copying over only identity, owner and file facts. A field added to
 * the item needs a decision in both, as the first keeps what it does not clear and the second
 * drops what it does not copy.
 */
#include "media/command/item_reset.h"

#include "util/slashpath.h"

namespace media::command {

std::string MediaTitleFromPath(std::string_view path) {
  std::string base = util::BasePath(path);
  size_t dot = base.rfind('.');
  // A name whose only dot comes first, such as ".mkv", gives an empty title.
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

void ResetMediaItemToVideo(domain::MediaItem& item) {
  item.ItemType = std::string(domain::kMediaItemTypeVideo);
  item.Title = MediaTitleFromPath(item.Path);
  item.ParentID = 0;
  item.OriginalTitle.clear();
  static_cast<mediameta::model::TMDBFacts&>(item) = {};
  item.Language.clear();
  item.ContentRating.clear();
  item.TmdbID.clear();
  item.ReleaseDate.clear();
  item.ParentTmdbID.clear();
  item.TopTmdbID.clear();
  item.AirDate.clear();
  item.Poster.clear();
  item.Backdrop.clear();
  item.Casts.clear();
  item.Adult = false;
  item.ProductionYear = 0;
  item.VoteAverage = 0;
  item.SeasonNumber = 0;
  item.EpisodeNumber = 0;
  item.SeasonEpisodeCount = 0;
  item.ManualMatch = false;
}

domain::MediaItem BuildRescrapeBaseItem(const domain::MediaItem& old) {
  domain::MediaItem item;
  item.ID = old.ID;
  item.CreatedAt = old.CreatedAt;
  item.UpdatedAt = old.UpdatedAt;
  item.DeletedAt = old.DeletedAt;
  item.UserID = old.UserID;
  item.Path = old.Path;
  item.FileSize = old.FileSize;
  item.FileModTime = old.FileModTime;
  item.FileDevice = old.FileDevice;
  item.FileInode = old.FileInode;
  item.ItemType = std::string(domain::kMediaItemTypeVideo);
  item.Title = MediaTitleFromPath(old.Path);
  return item;
}

}  // namespace media::command
