#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logging/logcollector.h"
#include "media/domain/directory_stats.h"
#include "media/domain/media_item.h"
#include "medialib/scan/changed_files.h"
#include "medialib/scan/gone_files.h"
#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/scan_result.h"
#include "medialib/scan/scan_stats.h"

namespace medialib::scan {

// What one pass of the scanner found and did so far, handed from step to
// step of MediaLibraryScanner::RunPass.
struct MediaLibraryScanner::Pass {
  explicit Pass(const logging::Entry& logger) : collector("媒体库扫描", {logging::WithLogger(logger)}) {}

  logging::LogCollector collector;
  ScanStats stats;
  bool changed = false;
  util::SysTime failure_time{};
  ScanResult walk;
  // The walked files by path.
  std::unordered_map<std::string_view, const KeptFile*> walked;
  std::vector<std::string> reference_mounts;  // recorded before this pass
  std::vector<std::string> unmounted;         // recorded shares not mounted now, or replaced
  // Recorded mount points with another file system than the recorded one,
  // and those of them where another disk is mounted.
  std::vector<std::string> remounted;
  std::vector<std::string> replaced;
  domain::RecordedMountIds reference_ids;  // of the recorded mount points
  // Recorded mount points whose mount the walk found at another path, to
  // that path.
  std::map<std::string, std::string> moved_mounts;
  media::domain::DirectoryStats db_stats;
  std::vector<media::domain::MediaItem> rows;
  RowsByPath rows_by_path;
  std::vector<std::string> added;                  // new paths, in walk order
  std::vector<media::domain::MediaItem> vanished;  // held ones included
  std::vector<media::domain::MediaItem> returned;  // held rows whose paths were walked
  std::set<uint64_t> held;                         // file rows held by this pass
  util::SysTime held_at{};                         // when
  std::set<uint64_t> purged;                       // held rows purged by this pass
  std::vector<EmptiedFolder> emptied;              // folders whose every row is held
  ChangedFiles changes;
  std::vector<media::domain::MediaItem> stored;  // file items stored by this pass
  bool files_vanished = false;                   // a new file left while it was built
  std::vector<std::string> answer_failures;      // files failed on TMDB's answers
  // Shares that did not answer while files of the pass were built or read.
  std::vector<SilentEntry> silent;

  const KeptFile& FileAt(const std::string& path) const {
    static const KeptFile kNone;
    auto it = walked.find(path);
    return it == walked.end() ? kNone : *it->second;
  }
  const WalkedFile& FactsOf(const std::string& path) const { return FileAt(path).Facts; }
};

}  // namespace medialib::scan
