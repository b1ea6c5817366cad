#pragma once

#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// A sub-folder in the folder view: its own name and its full path.
struct MediaFolderDirView {
  std::string Name;
  std::string Path;
};

// One folder of the catalogue browsed as a file tree: its sub-folders that
// hold files and one page of the files directly in it.
struct MediaFolderView {
  std::string Path;
  std::vector<MediaFolderDirView> Dirs;
  std::vector<MediaItem> Items;
};

util::Record<MediaFolderDirView> DescribeRecord(util::TypeTag<MediaFolderDirView>);
util::Record<MediaFolderView> DescribeRecord(util::TypeTag<MediaFolderView>);

}  // namespace media::domain
