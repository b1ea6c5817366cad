#include "media/domain/folder_view.h"

namespace media::domain {

void to_json(util::Json& j, const MediaFolderDirView& d) {
  j = util::Json::object();
  j["name"] = d.Name;
  j["path"] = d.Path;
}

void to_json(util::Json& j, const MediaFolderView& v) {
  j = util::Json::object();
  j["path"] = v.Path;
  j["dirs"] = util::JsonArray(v.Dirs);
  j["items"] = util::JsonArray(v.Items);
}

}  // namespace media::domain
