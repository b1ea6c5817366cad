#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"
#include "util/timefmt.h"

namespace medialib::scan {

// The stored files whose facts a comparing pass reads again: a row records
// its file's size and modification time, and a walked file that differs in
// either was replaced or rewritten in place. A row stored before times were
// recorded is compared by size alone, and the walked time is recorded on it
// when the size agrees, so an upgraded library is not probed again at once.
// Recording a time rewrites the row, so a pass records at most
// kMaxTimesRecordedPerPass of them and later comparing passes go on.
inline constexpr size_t kMaxTimesRecordedPerPass = 1000;

// A file seen in place under another device or inode than its row records
// (a disk attached again, a share mounted again, a file copied over with its
// time) has them recorded, within the same bound.
struct ChangedFiles {
  std::vector<media::domain::MediaItem> Changed;               // in walk order
  std::vector<std::pair<uint64_t, util::SysTime>> Unrecorded;  // row id, walked time
  std::vector<media::domain::MediaItem> Relocated;             // with the walked device and inode
};

using RowsByPath = std::unordered_map<std::string_view, std::vector<const media::domain::MediaItem*>>;

ChangedFiles FindChangedFiles(const ScanResult& walk, const RowsByPath& rows);

}  // namespace medialib::scan
