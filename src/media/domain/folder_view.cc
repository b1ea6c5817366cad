#include "media/domain/folder_view.h"

namespace media::domain {

util::Record<MediaFolderDirView> DescribeRecord(util::TypeTag<MediaFolderDirView>) {
  using T = MediaFolderDirView;
  return util::Record<T>().Field("name", &T::Name).Field("path", &T::Path);
}

util::Record<MediaFolderView> DescribeRecord(util::TypeTag<MediaFolderView>) {
  using T = MediaFolderView;
  return util::Record<T>().Field("path", &T::Path).Field("dirs", &T::Dirs).Field("items", &T::Items);
}

void to_json(util::Json& j, const MediaFolderDirView& d) { j = util::EncodeRecord(d); }
void to_json(util::Json& j, const MediaFolderView& v) { j = util::EncodeRecord(v); }

}  // namespace media::domain
