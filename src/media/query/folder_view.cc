#include "media/query/querier.h"

namespace media::query {

util::Result<MediaFolderViewWithState> MediaQuerier::GetFolderViewWithState(const std::string& dir,
                                                                            const domain::NormalizedMediaListQuery& query,
                                                                            int offset, int limit) const {
  auto view = Store->GetMediaFolderView(UserID, dir, query, offset, limit);
  if (!view) return util::Fail(view.error());
  auto items = BuildMediaItemsWithState(std::move(view->Items));
  if (!items) return util::Fail(items.error());
  return MediaFolderViewWithState{std::move(view->Path), std::move(view->Dirs), std::move(*items)};
}

void to_json(util::Json& j, const MediaFolderViewWithState& v) {
  j = util::Json::object();
  j["path"] = v.Path;
  j["dirs"] = util::JsonArray(v.Dirs);
  util::Json items = util::Json::array();
  for (const auto& item : v.Items) items.push_back(*item);
  j["items"] = std::move(items);
}

}  // namespace media::query
