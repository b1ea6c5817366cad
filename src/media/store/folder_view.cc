/*
 * Builds the view of one folder: its sub-folders and one page of the files directly in it. A
 * database function first walks the paths, from which the sub-folders and the direct files are
 * told apart. Only the columns needed for filtering and sorting are then read for those files,
 * sorted in memory, and cut to the page asked for. The full rows are fetched last, for that page
 * alone, and put back in sorted order.
 */
#include "media/domain/folder_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "media/domain/media_item_type.h"
#include "media/domain/natural_order.h"
#include "media/store/item_row.h"
#include "media/store/path_rule.h"
#include "media/store/sql_args.h"
#include "media/store/store.h"
#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace folder_view_cc {

using domain::MediaFolderDirView;
namespace d = domain;

// The sub-folders directly in `folder` that some path lies below, by name
// in byte order.
std::vector<MediaFolderDirView> CollectDirs(const std::vector<std::string>& paths, const std::string& folder) {
  // The closing slash keeps "/mx/f.mkv" out of "/m". For "/m", the paths "/m/a/x.mkv" and
  // "/m/a/b/y.mkv" both give the one sub-folder "a", while "/m/z.mkv" has a single part and is
  // skipped as a direct file.
  std::string prefix = util::DirectoryPathWithSlash(folder);
  std::map<std::string, std::string> by_path;  // path -> name
  for (const auto& path : paths) {
    if (!path.starts_with(prefix)) continue;
    std::vector<std::string> parts;
    for (const auto& part : util::Split(path.substr(prefix.size()), "/")) {
      // Empty parts from doubled slashes are dropped, so that "a//x.mkv" still counts as two
      // parts.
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

// The columns the folder orders read.
const db::RowTable<MediaItem>& SortColumns() {
  // InCategory and FolderOrder work on items read with these columns alone. A new sort key or
  // filter needs its column added here, or it would compare a field that was not read from the
  // row.
  static const auto* table =
      new db::RowTable<MediaItem>(ItemTable().Only({"id", "created_at", "path", "item_type", "title", "original_title",
                                                    "production_year", "vote_average", "release_date", "air_date"}));
  return *table;
}
const db::CheckedAtStart checked(SortColumns);

// TV matches episodes, because the view lists files and not shows. An unknown category matches
// nothing.
bool InCategory(const MediaItem& item, std::string_view category) {
  if (category == d::kMediaCategoryAll) return true;
  if (category == d::kMediaCategoryMovie) return item.ItemType == d::kMediaItemTypeMovie;
  if (category == d::kMediaCategoryTV) return item.ItemType == d::kMediaItemTypeEpisode;
  if (category == d::kMediaCategoryOther) return item.ItemType == d::kMediaItemTypeVideo;
  return false;
}

// A title of blanks alone counts as missing. The result refers into the item, so it must not
// outlive it.
const std::string& DisplayTitle(const MediaItem& item) {
  return util::TrimSpace(item.Title).empty() ? item.OriginalTitle : item.Title;
}

// Title order; equal titles by the smaller id in both directions.
bool TitleLess(const MediaItem& a, const MediaItem& b, bool descending) {
  const std::string &ta = DisplayTitle(a), &tb = DisplayTitle(b);
  if (ta == tb) return a.ID < b.ID;
  // Descending order swaps the arguments instead of negating the result: a negated less-than would
  // be true both ways for equal elements, which std::stable_sort does not allow.
  return descending ? d::NaturalLess(tb, ta) : d::NaturalLess(ta, tb);
}

// Compares base names in natural order, then whole paths by byte for files of the same name in
// different folders, then ids.
bool FileNameLess(const MediaItem& a, const MediaItem& b) {
  std::string na = util::BasePath(a.Path), nb = util::BasePath(b.Path);
  if (na != nb) return d::NaturalLess(na, nb);
  if (a.Path == b.Path) return a.ID < b.ID;
  return a.Path < b.Path;
}

// Orders by one key, ties by title ascending.
template <typename Key>
auto ThenTitle(Key key, bool descending) {
  // The key and the flag are captured by value because the comparator outlives this call. Two
  // items rated 7.5 fall through to the title, which runs ascending even when the ratings run
  // descending.
  return [key, descending](const MediaItem& a, const MediaItem& b) {
    auto ka = key(a), kb = key(b);
    if (ka != kb) return descending ? kb < ka : ka < kb;
    return TitleLess(a, b, false);
  };
}

// The branches return lambdas of different types, which std::function brings under one. A sort
// that is not recognised falls back to file name order.
std::function<bool(const MediaItem&, const MediaItem&)> FolderOrder(std::string_view sort) {
  // The pair compares the year first and the release date within it, and a descending sort
  // reverses both.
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

}  // namespace folder_view_cc
}  // namespace

util::Result<domain::MediaFolderView> Store::GetMediaFolderView(const std::string& user_id, std::string_view dir,
                                                                const domain::NormalizedMediaListQuery& q,
                                                                const domain::PaginationMeta& asked) {
  domain::MediaFolderView view;
  view.Path = util::NormalizeDirectoryPath(dir);

  // The last two arguments of the walk are the bounds of a byte-order range. "0" is the byte right
  // after "/", so for "/m/" the upper bound is "/m0", and whatever starts with "/m/" sorts between
  // the two.
  const std::string prefix = util::DirectoryPathWithSlash(view.Path);
  // One path per sub-folder and every path of a file directly in the folder.
  auto walked =
      Exec("SELECT media_folder_walk($1, $2::text[], $3, $4)",
           {user_id, TextArrayLiteral(FileBackedMediaItemTypes()), prefix, prefix.substr(0, prefix.size() - 1) + "0"});
  if (!walked) return util::Fail(walked.error());
  std::vector<std::string> paths;
  for (const auto& row : *walked) paths.push_back(row[0].as<std::string>());
  // Must come before the loop below, which moves strings out of paths. The sub-folders depend
  // neither on the category nor on the page, so they are the same on each page.
  view.Dirs = folder_view_cc::CollectDirs(paths, view.Path);

  std::vector<std::string> file_paths;
  for (auto& path : paths) {
    if (ItemDirectory(path) == view.Path) file_paths.push_back(std::move(path));
  }
  // A folder that holds only sub-folders is done here, without a second statement.
  if (file_paths.empty()) return view;
  SqlArgs args;
  // The user's live file-backed rows with these paths.
  args.Where(fmt::format("user_id = {} AND {} AND item_type = {}", args.Arg(user_id), LiveCondition(),
                         args.TextList(FileBackedMediaItemTypes())));
  args.Where("path = " + args.TextList(file_paths));
  const auto& sort_columns = folder_view_cc::SortColumns();
  auto rows =
      Exec(fmt::format("SELECT {} FROM media_items{}", sort_columns.SelectList(), args.WhereSql()), args.params());
  if (!rows) return util::Fail(rows.error());
  std::vector<MediaItem> items;
  for (const auto& row : *rows) {
    auto item = sort_columns.Read(row);
    if (!item) return util::Fail(item.error());
    if (folder_view_cc::InCategory(*item, q.Category)) items.push_back(std::move(*item));
  }
  // The whole folder is sorted before the page is cut, since the natural title and name orders are
  // applied here and not by SQL.
  std::stable_sort(items.begin(), items.end(), folder_view_cc::FolderOrder(q.Sort));

  auto [offset, limit] = asked;
  // A page past the end still returns the sub-folders, with no items. With 50 items, offset 40 and
  // limit 20, the end below is capped at 50 and the page has 10.
  if (static_cast<size_t>(offset) >= items.size()) return view;
  size_t end = std::min(items.size(), static_cast<size_t>(offset) + static_cast<size_t>(limit));
  std::vector<uint64_t> page_ids;
  for (size_t i = static_cast<size_t>(offset); i < end; ++i) page_ids.push_back(items[i].ID);
  SqlArgs page_args;
  page_args.Where("user_id = " + page_args.Arg(user_id));
  page_args.Where("id = " + page_args.IDList(page_ids));
  auto page = SelectItems(page_args);
  if (!page) return util::Fail(page.error());
  // The page query asks for no order, so the rows are looked up by id and laid out as page_ids has
  // them. A row deleted between the two statements is missing from the map and is skipped, which
  // leaves the page shorter.
  std::map<uint64_t, MediaItem> by_id;
  for (auto& item : *page) by_id.emplace(item.ID, std::move(item));
  for (uint64_t id : page_ids) {
    if (auto it = by_id.find(id); it != by_id.end()) view.Items.push_back(std::move(it->second));
  }
  return view;
}

}  // namespace media::store
