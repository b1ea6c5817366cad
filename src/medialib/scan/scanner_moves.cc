/*
 * Rewrites catalogue rows to the path where their file is now, so that a moved file is not handled
 * as one loss and one addition. CarryMovedFiles pairs files and rows in three searches, from the
 * cheapest to the widest: within this library, new files against rows gone from other libraries,
 * and vanished rows against the files of other libraries. MoveRows applies each set of pairs and
 * takes the moved ones out of pass.added and pass.vanished, so each search sees only what the one
 * before left over.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "media/domain/media_item_type.h"
#include "medialib/scan/file_walker.h"
#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/mount_id.h"
#include "medialib/scan/moved_files.h"
#include "medialib/scan/scanner_pass.h"
#include "mediameta/metacontext/directory_video.h"
#include "util/dirpath.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/userpath.h"
#include "util/utf8.h"

namespace medialib::scan {

using media::domain::MediaItem;

namespace {
namespace scanner_moves_cc {

// Whether two library folders share files: one holds the other.
bool Overlap(const std::string& a, const std::string& b) {
  return util::IsPathInDirectory(a, b) || util::IsPathInDirectory(b, a);
}

// The path a row's file has now if it lay below a mount that moved.
std::string AfterMountMoves(const std::string& path, const std::map<std::string, std::string>& moved_mounts) {
  for (const auto& [from, to] : moved_mounts) {
    // The tail keeps its leading slash: with /m/old moved to /m/new, /m/old/a.mkv becomes
    // /m/new/a.mkv. The map sorts a folder before those below it, so the outermost moved mount
    // decides.
    if (util::IsPathInDirectory(path, from)) return to + path.substr(from.size());
  }
  return path;
}

}  // namespace scanner_moves_cc
}  // namespace

util::Status MediaLibraryScanner::CarryMovedFiles(const util::Context& ctx, Pass& pass) {
  const std::string& user_id = library_.UserID;
  // A row's old folder may be gone along with its mount point, so the place is looked up from
  // where that folder lies now.
  RowPlace mount_of = [&](const MediaItem& row) {
    return PlaceOfNearestFolder(user_id, util::DirPath(scanner_moves_cc::AfterMountMoves(row.Path, pass.moved_mounts)));
  };
  if (auto moved = MoveRows(ctx, pass.walk, FindMovedFiles(pass.walk, pass.added, pass.vanished, mount_of), pass);
      !moved) {
    return moved;
  }
  // Without a record_ the other libraries stay out of it, and both wider searches are skipped.
  if (record_ && !pass.added.empty()) {
    auto gone = RowsGoneFromOtherLibraries(pass);
    if (!gone) return util::Fail(gone.error());
    auto moves = FindMovedFiles(pass.walk, pass.added, *gone, mount_of);
    if (auto moved = MoveRows(ctx, pass.walk, moves, pass); !moved) return moved;
  }
  // Walking the other libraries is costly, so it needs at least one row, still vanished after the
  // searches above, with an inode other than 0.
  const bool movable = std::ranges::any_of(pass.vanished, [](const MediaItem& row) { return row.FileInode != 0; });
  if (record_ && movable) {
    auto elsewhere = WalkOtherLibraries(ctx);
    if (!elsewhere) return util::Fail(elsewhere.error());
    // Every file of the other libraries is a candidate here, not just new ones, as this pass does
    // not know which of them are new there.
    std::vector<std::string> paths;
    for (const KeptFile& file : elsewhere->Files) paths.push_back(file.Path);
    auto moves = FindMovedFiles(*elsewhere, paths, pass.vanished, mount_of);
    // The walk handed over must be the one the moves came from, since MoveRows counts the videos
    // of each folder in it.
    if (auto moved = MoveRows(ctx, *elsewhere, moves, pass); !moved) return moved;
  }
  return util::Ok();
}

// Applies the moves in rounds until none is left or a round gets stuck. Moves that stay undone are
// no error: their paths and rows remain in pass.added and pass.vanished for the steps that follow.
util::Status MediaLibraryScanner::MoveRows(const util::Context& ctx, const ScanResult& walk,
                                           const std::vector<MovedFile>& moves, Pass& pass) {
  if (moves.empty()) return util::Ok();
  std::vector<std::string> paths;
  for (const MovedFile& move : moves) paths.push_back(move.Path);
  std::map<std::string, int64_t> folder_videos;
  for (const ScanDirectoryVideoGroup& group : BuildScanDirectoryVideoGroups(walk.Files, paths)) {
    for (const std::string& path : group.AddPaths) folder_videos[path] = group.TotalVideoCount;
  }
  // The matches are built once and before the first write: a failure here leaves the catalogue as
  // it was, and a move that waits several rounds does not build its match again. The keys point
  // into moves, which must not change meanwhile.
  std::map<const MovedFile*, std::optional<MediaItem>> matches;
  std::vector<const MovedFile*> pending;
  for (const MovedFile& move : moves) {
    // A path that is in no group reads as 0 videos.
    auto match = MatchForNewPath(ctx, move, folder_videos[move.Path]);
    if (!match) return util::Fail(match.error());
    matches[&move] = std::move(*match);
    pending.push_back(&move);
  }
  std::set<std::string_view> moved_paths;
  std::set<uint64_t> moved_rows;
  // A move onto a path whose row moves too waits for that row; rows that
  // swap places take a way through a path of their own.
  std::map<uint64_t, MediaItem> parked;
  // Each round completes a move, parks a row not parked before, or ends the loop, so it
  // terminates. With a to b and b to c, the first move waits in round one while the second frees
  // b, and goes through in round two.
  while (!pending.empty()) {
    std::vector<const MovedFile*> waiting;
    for (const MovedFile* move : pending) {
      // A parked row no longer lies at the path in move->Row, so the row returned by the step
      // aside is used instead.
      auto park = parked.find(move->Row->ID);
      const MediaItem& row = park == parked.end() ? *move->Row : park->second;
      const std::optional<MediaItem>& match = matches[move];
      // Asked again before each write, as the right to write can end between two moves.
      if (auto writable = CheckCanWrite(ctx); !writable) return writable;
      auto moved = catalogue_->MoveMediaFile(ctx, row, move->Path, move->File.Device, move->File.Inode,
                                             match ? &*match : nullptr);
      if (!moved) return util::Fail(moved.error());
      // No row in the result means the move did not happen this time; it is tried again next
      // round.
      if (!*moved) {
        waiting.push_back(move);
        continue;
      }
      pass.collector.Infof("文件已移动: from={} to={}", util::SanitizeUtf8(move->Row->Path),
                           util::SanitizeUtf8(move->Path));
      moved_paths.insert(move->Path);
      moved_rows.insert(move->Row->ID);
    }
    if (waiting.size() == pending.size()) {
      // Stuck: a cycle, or moves another writer took meanwhile. The first
      // row of a cycle steps aside once.
      const MovedFile* first = waiting.front();
      // Stepping aside helps only if another waiting move wants this row's path. If row 7 at x and
      // row 8 at y swap, row 7 goes to x.moving-7, row 8 takes x, and a round later row 7 takes y.
      if (parked.contains(first->Row->ID) ||
          !std::ranges::any_of(waiting, [&](const MovedFile* other) { return other->Path == first->Row->Path; })) {
        break;
      }
      const std::string aside = fmt::format("{}.moving-{}", first->Row->Path, first->Row->ID);
      if (auto writable = CheckCanWrite(ctx); !writable) return writable;
      // The row keeps its device and inode and gets no new match: this path is only a stop on the
      // way to its real one.
      auto stepped =
          catalogue_->MoveMediaFile(ctx, *first->Row, aside, first->Row->FileDevice, first->Row->FileInode, nullptr);
      if (!stepped) return util::Fail(stepped.error());
      if (!*stepped) break;
      parked.emplace(first->Row->ID, **stepped);
    }
    pending = std::move(waiting);
  }
  // Only completed moves leave the lists; a row that is merely parked is not among them.
  std::erase_if(pass.added, [&](const std::string& path) { return moved_paths.contains(path); });
  std::erase_if(pass.vanished, [&](const MediaItem& row) { return moved_rows.contains(row.ID); });
  if (!moved_rows.empty()) pass.changed = true;
  return util::Ok();
}

// Candidates are found by inode alone, then narrowed by size, by library and last by a look at the
// file system, which costs the most.
util::Result<std::vector<MediaItem>> MediaLibraryScanner::RowsGoneFromOtherLibraries(const Pass& pass) {
  std::vector<int64_t> inodes;
  std::set<std::pair<int64_t, int64_t>> sizes;  // inode, size
  for (const std::string& path : pass.added) {
    const WalkedFile& file = pass.FactsOf(path);
    inodes.push_back(file.Inode);
    // Inode and size are kept as a pair: a new file with inode 40 and size 700 admits a row with
    // 40 and 700, but not one with 40 and 900.
    sizes.emplace(file.Inode, file.Size);
  }
  auto rows = catalogue_->FindMediaByFileInodes(inodes);
  if (!rows) return util::Fail(rows.error());
  std::erase_if(*rows, [&](const MediaItem& row) {
    // Inode numbers repeat across file systems: the size tells most apart
    // before the file system is asked.
    if (!sizes.contains({row.FileInode, row.FileSize})) return true;
    // Rows of this library were already compared through pass.vanished.
    if (util::IsPathInDirectory(row.Path, library_.Path)) return true;
    // A file still at its row's path, or a link to it, is not gone.
    return !VanishedMeanwhile(row.Path);
  });
  return std::move(*rows);
}

// Gathers only the files of the other libraries; the mount points and other findings of their
// walks are dropped. A library that fails is passed over, while a cancelled context ends the whole
// search.
util::Result<ScanResult> MediaLibraryScanner::WalkOtherLibraries(const util::Context& ctx) const {
  auto paths = record_->OtherLibraryPaths();
  if (!paths) return util::Fail(paths.error());
  ScanResult all;
  for (const std::string& path : *paths) {
    if (auto done = ctx.Check(); !done) return util::Fail(done.error());
    // Files of an overlapping library are partly or wholly this library's own, and would offer a
    // row files that this pass has walked already.
    if (scanner_moves_cc::Overlap(path, library_.Path)) continue;
    auto full = util::BuildFullPath(library_.UserID, path);
    if (!full) continue;
    // A library that cannot be walked now has nothing to take.
    auto walk = NewVideoFileScanner().ScanUserDirectory(*full);
    if (!walk) continue;
    all.Files.insert(all.Files.end(), walk->Files.begin(), walk->Files.end());
  }
  return all;
}

// No value tells MoveRows to move the row with the match it has. An error comes back only if it
// has to end the pass.
util::Result<std::optional<MediaItem>> MediaLibraryScanner::MatchForNewPath(const util::Context& ctx,
                                                                            const MovedFile& move,
                                                                            int64_t folder_videos) const {
  // A plain video's title follows its name, whatever the name reads as.
  const bool plain = move.Row->ItemType == media::domain::kMediaItemTypeVideo;
  if (move.Row->ManualMatch || (!plain && NamesReadAlike(move.Row->Path, move.Path))) return std::nullopt;
  // Only one path is built, so the number of videos in its folder has to travel in the context.
  auto built = catalogue_->BuildMediaItemsForPathWithContext(
      mediameta::metacontext::WithDirectoryVideoContext(ctx, {folder_videos}), KeptFile{move.Path, move.File});
  // A matched file under a name that reads as nothing keeps its match.
  if (built && (built->empty() || (!plain && built->back().ItemType == media::domain::kMediaItemTypeVideo))) {
    return std::nullopt;
  }
  if (built) return built->back();
  // Any other build error costs only the new match: the row still moves and keeps its old one.
  if (auto ending = PassEndingError(ctx, built.error())) return util::Fail(*ending);
  return std::nullopt;
}

}  // namespace medialib::scan
