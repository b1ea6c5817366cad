/*
 * Reads one page of a folder view from the store and joins the user's states onto its items; a
 * failure in either step returns the error, not a partial view.
 */
#include "media/query/querier.h"

namespace media::query {

util::Result<MediaFolderViewWithState> MediaQuerier::GetFolderViewWithState(
    const std::string& dir, const domain::NormalizedMediaListQuery& query, const domain::PaginationMeta& page) const {
  auto view = Store->GetMediaFolderView(UserID, dir, query, page);
  if (!view) return util::Fail(view.error());
  // Moves only Items out of the view; Path and Dirs stay intact for the result below.
  auto items = BuildMediaItemsWithState(std::move(view->Items));
  if (!items) return util::Fail(items.error());
  return MediaFolderViewWithState{std::move(view->Path), std::move(view->Dirs), std::move(*items)};
}

util::Record<MediaFolderViewWithState> DescribeRecord(util::TypeTag<MediaFolderViewWithState>) {
  using T = MediaFolderViewWithState;
  return util::Record<T>().Field("path", &T::Path).Field("dirs", &T::Dirs).Field("items", &T::Items);
}

}  // namespace media::query
