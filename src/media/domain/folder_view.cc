/*
 * Maps the folder view to JSON: the folder's path, its sub-folders as name and path pairs, and its
 * items through their own JSON mapping.
 */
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

}  // namespace media::domain
