#include <map>
#include <set>
#include <string_view>

#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/moved_files.h"
#include "mediameta/metacontext/directory_video.h"
#include "util/utf8.h"

namespace medialib::scan {

using media::domain::MediaItem;

util::Result<bool> MediaLibraryScanner::CarryMovedFiles(const util::Context& ctx, const ScanResult& walk,
                                                        std::vector<std::string>& added,
                                                        std::vector<MediaItem>& vanished, ChangedFiles& changes,
                                                        logging::LogCollector& collector) {
  std::vector<MovedFile> moves = FindMovedFiles(walk, added, vanished);
  if (moves.empty()) return false;
  std::vector<std::string> paths;
  for (const MovedFile& move : moves) paths.push_back(move.Path);
  std::map<std::string, int64_t> folder_videos;
  for (const ScanDirectoryVideoGroup& group : BuildScanDirectoryVideoGroups(walk.FilePaths, paths)) {
    for (const std::string& path : group.AddPaths) folder_videos[path] = group.TotalVideoCount;
  }
  std::set<std::string_view> moved_paths;
  std::set<uint64_t> moved_rows;
  for (const MovedFile& move : moves) {
    auto keeps = KeepsItsRow(ctx, move, folder_videos[move.Path]);
    if (!keeps) return util::Fail(keeps.error());
    if (!*keeps) continue;
    if (auto writable = CheckCanWrite(ctx); !writable) return util::Fail(writable.error());
    auto moved = catalogue_->MoveMediaFile(*move.Row, move.Path, move.File.Device, move.File.Inode);
    if (!moved) return util::Fail(moved.error());
    if (!*moved) continue;
    collector.Infof("文件已移动: from={} to={}", util::SanitizeUtf8(move.Row->Path), util::SanitizeUtf8(move.Path));
    moved_paths.insert(move.Path);
    moved_rows.insert(move.Row->ID);
    // Moved and rewritten: its facts are read again at the new path.
    if (!(*moved)->FileModTime || *(*moved)->FileModTime != media::domain::RecordedFileTime(move.File.ModTime)) {
      changes.Changed.push_back(std::move(**moved));
    }
  }
  std::erase_if(added, [&](const std::string& path) { return moved_paths.contains(path); });
  std::erase_if(vanished, [&](const MediaItem& row) { return moved_rows.contains(row.ID); });
  return !moved_rows.empty();
}

util::Result<bool> MediaLibraryScanner::KeepsItsRow(const util::Context& ctx, const MovedFile& move,
                                                    int64_t folder_videos) const {
  if (move.Row->ManualMatch) return true;
  auto built = catalogue_->BuildMediaItemsForPathWithContext(
      mediameta::metacontext::WithDirectoryVideoContext(ctx, {folder_videos}), move.Path);
  if (built) return BuildsSameItem(*move.Row, *built);
  if (auto ending = PassEndingError(ctx, built.error())) return util::Fail(*ending);
  // The new path is built again as a new file, and fails there.
  return false;
}

}  // namespace medialib::scan
