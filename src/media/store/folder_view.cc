#include "media/domain/folder_view.h"

#include <algorithm>
#include <map>

#include "media/domain/media_item_type.h"
#include "media/domain/natural_order.h"
#include "media/store/path_rule.h"
#include "media/store/store.h"
#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace media::store {
namespace {

using domain::MediaFolderDirView;
using domain::MediaItem;
namespace d = domain;

constexpr int kDefaultPageSize = 50;

// The sub-folders directly in `folder` that some row lies below, by name
// in byte order.
std::vector<MediaFolderDirView> CollectDirs(const std::vector<MediaItem>& rows, const std::string& folder) {
  std::string prefix = util::DirectoryPathWithSlash(folder);
  std::map<std::string, std::string> by_path;  // path -> name
  for (const auto& row : rows) {
    if (!row.Path.starts_with(prefix)) continue;
    std::vector<std::string> parts;
    for (const auto& part : util::Split(row.Path.substr(prefix.size()), "/")) {
      if (!part.empty()) parts.emplace_back(part);
    }
    if (parts.size() < 2) continue;
    by_path.emplace(prefix + parts[0], parts[0]);
  }
  std::vector<MediaFolderDirView> dirs;
  for (auto& [path, name] : by_path) dirs.push_back({name, path});
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const MediaFolderDirView& a, const MediaFolderDirView& b) { return a.Name < b.Name; });
  return dirs;
}

bool InCategory(const MediaItem& item, std::string_view category) {
  if (category == d::kMediaCategoryAll) return true;
  if (category == d::kMediaCategoryMovie) return item.ItemType == d::kMediaItemTypeMovie;
  if (category == d::kMediaCategoryTV) return item.ItemType == d::kMediaItemTypeEpisode;
  if (category == d::kMediaCategoryOther) return item.ItemType == d::kMediaItemTypeVideo;
  return false;
}

const std::string& DisplayTitle(const MediaItem& item) {
  return util::TrimSpace(item.Title).empty() ? item.OriginalTitle : item.Title;
}

// Title order; equal titles by the smaller id in both directions.
bool TitleLess(const MediaItem& a, const MediaItem& b, bool descending) {
  const std::string &ta = DisplayTitle(a), &tb = DisplayTitle(b);
  if (ta == tb) return a.ID < b.ID;
  return descending ? d::NaturalLess(tb, ta) : d::NaturalLess(ta, tb);
}

bool FileNameLess(const MediaItem& a, const MediaItem& b) {
  std::string na = util::BasePath(a.Path), nb = util::BasePath(b.Path);
  if (na != nb) return d::NaturalLess(na, nb);
  if (a.Path == b.Path) return a.ID < b.ID;
  return a.Path < b.Path;
}

// Orders by one key, ties by title ascending.
template <typename Key>
auto ThenTitle(Key key, bool descending) {
  return [key, descending](const MediaItem& a, const MediaItem& b) {
    auto ka = key(a), kb = key(b);
    if (ka != kb) return descending ? kb < ka : ka < kb;
    return TitleLess(a, b, false);
  };
}

std::function<bool(const MediaItem&, const MediaItem&)> FolderOrder(std::string_view sort) {
  auto year = [](const MediaItem& i) { return std::pair(i.ProductionYear, i.ReleaseSortDate()); };
  auto rating = [](const MediaItem& i) { return i.VoteAverage; };
  auto created = [](const MediaItem& i) { return i.CreatedAt; };
  if (sort == d::kMediaListSortTitleAsc)
    return [](const MediaItem& a, const MediaItem& b) { return TitleLess(a, b, false); };
  if (sort == d::kMediaListSortTitleDesc)
    return [](const MediaItem& a, const MediaItem& b) { return TitleLess(a, b, true); };
  if (sort == d::kMediaListSortYearAsc) return ThenTitle(year, false);
  if (sort == d::kMediaListSortYearDesc) return ThenTitle(year, true);
  if (sort == d::kMediaListSortRatingAsc) return ThenTitle(rating, false);
  if (sort == d::kMediaListSortRatingDesc) return ThenTitle(rating, true);
  if (sort == d::kMediaListSortCreatedAtAsc) return ThenTitle(created, false);
  if (sort == d::kMediaListSortCreatedAtDesc) return ThenTitle(created, true);
  return FileNameLess;
}

}  // namespace

util::Result<domain::MediaFolderView> Store::GetMediaFolderView(const std::string& user_id, std::string_view dir,
                                                                const domain::MediaListQuery& query, int offset,
                                                                int limit) {
  domain::MediaListQuery q = query.Normalize();
  domain::MediaFolderView view;
  view.Path = util::NormalizeDirectoryPath(dir);

  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  args.Where("item_type = " + args.TextList(FileBackedMediaItemTypes()));
  args.Where("path <> ''");
  args.Where(UnderFolder(args, view.Path));
  auto rows = SelectItems(args, "ORDER BY path ASC, id ASC");
  if (!rows) return util::Fail(rows.error());

  view.Dirs = CollectDirs(*rows, view.Path);
  std::vector<MediaItem> items;
  for (auto& row : *rows) {
    if (ItemDirectory(row.Path) == view.Path && InCategory(row, q.Category)) items.push_back(std::move(row));
  }
  std::stable_sort(items.begin(), items.end(), FolderOrder(q.Sort));

  offset = std::max(offset, 0);
  if (limit <= 0) limit = kDefaultPageSize;
  if (static_cast<size_t>(offset) < items.size()) {
    size_t end = std::min(items.size(), static_cast<size_t>(offset) + static_cast<size_t>(limit));
    view.Items.assign(std::make_move_iterator(items.begin() + offset), std::make_move_iterator(items.begin() + end));
  }
  return view;
}

}  // namespace media::store
