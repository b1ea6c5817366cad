#pragma once

#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"
#include "util/error.h"

namespace medialib::scan {

// Walked folders that held no entry at all while rows of vanished files lie
// below them: an unmounted share or drive leaves its mount point so. Such a
// folder is unavailable rather than emptied, and its rows are kept; one that
// the user really emptied keeps them too, until the folder itself goes.
std::vector<std::string> FindSuddenlyEmptyDirs(const ScanResult& walk,
                                               const std::vector<media::domain::MediaItem>& vanished);

// Takes out of `vanished` the rows that lie below any of `dirs`.
void KeepRowsBelow(const std::vector<std::string>& dirs, std::vector<media::domain::MediaItem>& vanished);

// The error of a pass that found the folders empty, naming them.
util::Error SuddenlyEmptyDirsError(const std::vector<std::string>& dirs);

}  // namespace medialib::scan
