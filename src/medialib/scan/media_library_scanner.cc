/*
 * Brings the catalogue rows of one library in line with the files in its folder, one pass at a
 * time. Scan runs RunPass and then publishes the stats and logs; the Pass object carries the walk,
 * the rows and the lists derived from them from step to step. The comparison first sets aside
 * shares that are away or hold another disk, so that their rows are not taken for vanished, and
 * the later steps write what it found. The directory cache is updated at the very end, so a pass
 * that stops early leaves it as it was. The cache, the failure records, the mount reference and
 * the last error live on between passes.
 */
#include "medialib/scan/media_library_scanner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "logging/behaviorlog/recorder.h"
#include "logging/eventlog.h"
#include "logging/structfmt/format.h"
#include "media/domain/media_item_type.h"
#include "medialib/domain/fs_error.h"
#include "medialib/domain/library_path.h"
#include "medialib/domain/logger.h"
#include "medialib/scan/build_ahead.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/file_walker.h"
#include "medialib/scan/gone_files.h"
#include "medialib/scan/mount_id.h"
#include "medialib/scan/mount_record.h"
#include "medialib/scan/moved_files.h"
#include "medialib/scan/scanner_pass.h"
#include "medialib/scan/silent_shares.h"
#include "medialib/scan/unmounted_shares.h"
#include "mediameta/tmdb/service_fault.h"
#include "util/home_fd.h"
#include "util/json.h"
#include "util/slashpath.h"
#include "util/userpath.h"
#include "util/utf8.h"

namespace medialib::scan {

using media::domain::MediaItem;

namespace {
namespace media_library_scanner_cc {

namespace eventlog = logging::eventlog;

// Series and seasons by TMDB id; none for other items.
std::optional<std::string> AncestorKey(const MediaItem& item) {
  // The type is part of the key, so that a series and a season with the same id do not stand for
  // each other.
  if (item.ItemType != media::domain::kMediaItemTypeSeries && item.ItemType != media::domain::kMediaItemTypeSeason) {
    return std::nullopt;
  }
  return item.ItemType + ":" + item.TmdbID;
}

}  // namespace media_library_scanner_cc
}  // namespace

namespace {
namespace media_library_scanner_cc {

// A pass names this many failed files in its summary; the count holds them all.
constexpr int64_t kFailuresShown = 10;
// A behaviour event names this many files; its count holds them all.
constexpr size_t kBehaviorPathsShown = 100;

}  // namespace media_library_scanner_cc
}  // namespace

MediaLibraryScanner::MediaLibraryScanner(const domain::MediaLibrary& library,
                                         std::shared_ptr<LibraryCatalogue> catalogue)
    : catalogue_(std::move(catalogue)), library_(library), logger_(domain::GetLogger(library.UserID, {"scanner"})) {}

// Publishes stats and logs however RunPass ended, then returns its error or whether the catalogue
// changed. An error does not undo what the pass had already written.
util::Result<bool> MediaLibraryScanner::Scan(const util::Context& ctx) {
  Pass pass(logger_);
  util::Status outcome = RunPass(ctx, pass);
  if (!outcome && outcome.error().Is(kErrVideoMetadataFetchFailed)) ForgetAnswerFailures(pass);
  pass.stats.HasChanges = pass.changed;
  pass.stats.Error = outcome ? "" : outcome.error().message();
  {
    // Excludes LastScanStats, which reads under a shared lock. The block ends before the logging,
    // so that a reader does not wait for it.
    std::unique_lock lock(stats_mu_);
    last_stats_ = pass.stats;
  }
  namespace structfmt = logging::structfmt;
  pass.collector.Infof(
      "{}", structfmt::Format(pass.stats, {structfmt::WithZeroValues(), structfmt::WithGroupTitle("扫描结果")}));
  // A pass ended by the same error as the one before (an outage retried)
  // says so in one line; the first one and the one after it print in full.
  // Shares still away or silent are logged once, by the runner.
  const std::string error_before = std::exchange(last_error_, pass.stats.Error);
  const bool held_back = !outcome && (outcome.error().Is(kErrShareNotMounted) ||
                                      outcome.error().Is(kErrShareReplaced) || outcome.error().Is(kErrShareSilent));
  const bool repeated = !outcome && pass.stats.Error == error_before && !held_back;
  // For passes that change nothing and end in error A, error A and success, the first prints in
  // full, the second gives the one line below, and the third prints in full because error_before
  // still holds A.
  pass.collector.SetShouldPrintOnFlush(pass.changed || pass.stats.MetaFailed > 0 ||
                                       (!outcome && !repeated && !held_back) || (outcome && !error_before.empty()));
  pass.collector.FlushAuto();
  if (repeated) media_library_scanner_cc::eventlog::Info(logger_, "媒体库扫描仍然失败", {"错误: " + pass.stats.Error});
  if (!outcome) return util::Fail(outcome.error());
  return pass.changed;
}

// Runs the steps in their fixed order; the first failure returns at once. Such a return skips
// RememberPass, so the cache entry still describes the last complete pass.
util::Status MediaLibraryScanner::RunPass(const util::Context& ctx, Pass& pass) {
  // A missing or unreadable folder never leads to deletions.
  if (auto exists = domain::ValidatePathExists(library_.UserID, library_.Path); !exists) return exists;
  if (auto walked = WalkLibrary(ctx, pass); !walked) return walked;
  auto unchanged = IsUnchanged(pass);
  if (!unchanged) return util::Fail(unchanged.error());
  // An unchanged folder still needs both steps: the mount record may differ from the walk, and a
  // held row comes due by the passing of time alone.
  if (*unchanged) {
    if (auto remembered = RememberMounts(pass); !remembered) return remembered;
    return PurgeHeldRows(ctx, pass);
  }
  if (auto compared = CompareWithCatalogue(pass); !compared) return compared;
  // Has to follow the comparison, which settles pass.unmounted and pass.replaced; the next mount
  // record is derived from both.
  if (auto remembered = RememberMounts(pass); !remembered) return remembered;
  if (auto moved = CarryMovedFiles(ctx, pass); !moved) return moved;
  if (auto shown = ShowReturnedRows(ctx, pass); !shown) return shown;
  pass.stats.ToAdd = static_cast<int64_t>(pass.added.size());
  // Counts the rows this pass finds gone for the first time. Of three vanished rows with one held
  // since an earlier pass, ToDelete is 2.
  pass.stats.ToDelete = std::ranges::count_if(pass.vanished, [](const MediaItem& row) { return !row.GoneAt; });
  pass.stats.ToRefresh = static_cast<int64_t>(pass.changes.Changed.size());
  if (auto done = ctx.Check(); !done) return done;
  auto groups = BuildScanDirectoryVideoGroups(pass.walk.Files, pass.added);
  if (auto created = CreateAddedMedia(ctx, groups, pass); !created) return created;
  if (auto done = ctx.Check(); !done) return done;
  // Runs once the new items are stored, when pass.stored has them with the ids the catalogue
  // filled in.
  if (auto replaced = CarryReplacedStates(ctx, pass); !replaced) return replaced;
  if (auto held = HoldVanishedRows(ctx, pass); !held) return held;
  if (auto done = ctx.Check(); !done) return done;
  if (auto refreshed = RefreshChangedFiles(ctx, pass.changes, pass); !refreshed) return refreshed;
  if (auto purged = PurgeHeldRows(ctx, pass); !purged) return purged;
  NoteEmptiedFolders(pass);
  if (auto done = ctx.Check(); !done) return done;
  if (auto refused = CheckRefusedAlike(pass); !refused) return refused;
  return RememberPass(pass);
}

// Fills the pass with the walk and with how its mounts differ from the reference. Nothing is
// decided about rows here; the comparison does that with the lists left in the pass.
util::Status MediaLibraryScanner::WalkLibrary(const util::Context& ctx, Pass& pass) {
  auto walk = ScanLibraryVideoPaths(ctx);
  if (!walk) return util::Fail(walk.error());
  pass.walk = std::move(*walk);
  pass.stats.ScannedFiles = static_cast<int64_t>(pass.walk.Files.size());
  for (const std::string& entry : unreadable_.Update(pass.walk.UnreadableEntries)) {
    media_library_scanner_cc::eventlog::Warn(logger_, "跳过无法读取的条目", {"路径: " + util::SanitizeUtf8(entry)});
  }
  auto reference = ReferenceMountPoints(pass.walk);
  if (!reference) return util::Fail(reference.error());
  pass.reference_mounts = std::move(*reference);
  if (record_) {
    // Loaded after ReferenceMountPoints, which on a first pass saves the very ids that are read
    // back here.
    auto ids = record_->LoadMountIds();
    if (!ids) return util::Fail(ids.error());
    mount_ids_ = std::move(*ids);
  }
  pass.reference_ids = mount_ids_;
  pass.remounted = FindRemountedPoints(pass.reference_ids.FileSystems, pass.walk);
  pass.moved_mounts = FindMovedMounts(pass.reference_mounts, pass.reference_ids, pass.walk, BootId());
  pass.unmounted = FindUnmountedShares(pass.reference_mounts, pass.walk);
  // A moved mount is not a lost one. Were "/a", now mounted at "/b", left in the list, the rows
  // under "/a" would be kept out of the comparison while their files under "/b" came in as new.
  std::erase_if(pass.unmounted, [&](const std::string& point) { return pass.moved_mounts.contains(point); });
  for (const auto& [from, to] : pass.moved_mounts)
    pass.collector.Infof("挂载点已移动: from={} to={}", util::SanitizeUtf8(from), util::SanitizeUtf8(to));
  return ctx.Check();
}

// Gives the mount points the walk is judged by. With a record set, the stored value replaces the
// one in memory on each pass; without one, memory alone carries it from pass to pass.
util::Result<std::vector<std::string>> MediaLibraryScanner::ReferenceMountPoints(const ScanResult& walk) {
  if (record_) {
    auto recorded = record_->LoadMountPoints();
    if (!recorded) return util::Fail(recorded.error());
    mounts_ = std::move(*recorded);
  }
  // An empty list is a known reference and is returned as such; only a missing one makes this walk
  // the reference.
  if (mounts_) return *mounts_;
  // The first pass's mounts are the reference at once, with what identifies
  // their disks, so that a share lost or a disk swapped before any pass
  // completed is known.
  domain::RecordedMountIds ids{BootId(), walk.MountIds, walk.MountFileSystems};
  if (record_) {
    if (auto saved = record_->SaveMountPoints(walk.MountPoints); !saved) return util::Fail(saved.error());
    if (auto saved = record_->SaveMountIds(ids); !saved) return util::Fail(saved.error());
  }
  mounts_ = walk.MountPoints;
  mount_ids_ = std::move(ids);
  return walk.MountPoints;
}

// Tells whether the pass can skip the comparison. The row stats are read first in either case,
// because RememberPass caches them when the pass changes nothing.
util::Result<bool> MediaLibraryScanner::IsUnchanged(Pass& pass) {
  auto stats = catalogue_->GetDirectoryDatabaseStats(library_.UserID, library_.Path);
  if (!stats) return util::Fail(stats.error());
  pass.db_stats = *stats;
  // A lost mount, another file system at a known point or a retry that has come due forces the
  // comparison, even when the cache entry matches the folder and the rows.
  if (!pass.unmounted.empty() || !pass.remounted.empty() || RetryDue(pass.walk) ||
      !cache_.ShouldSkipDirectoryScan(library_.UserID, library_.Path, pass.walk, pass.db_stats)) {
    return false;
  }
  pass.stats.CacheHit = true;
  pass.collector.Debugf("目录 {} 使用缓存跳过扫描", library_.Path);
  return true;
}

// Sorts files and rows into added, returned, vanished and changed by matching their paths. The
// maps built here hold pointers into pass.rows and pass.walk.Files, so neither vector may be
// resized or replaced while the maps are in use.
util::Status MediaLibraryScanner::CompareWithCatalogue(Pass& pass) {
  auto rows = catalogue_->GetMediaItemsByLibraryPath(library_.UserID, library_.Path, true);
  if (!rows) return util::Fail(rows.error());
  pass.rows = std::move(*rows);
  pass.stats.ExistingFiles = static_cast<int64_t>(pass.rows.size());
  // Another disk at a share's point: the first one's items wait for it,
  // unless the user accepted it.
  std::vector<std::string> candidates = pass.remounted;
  std::ranges::copy(FindUnidentifiedPoints(pass.reference_mounts, pass.reference_ids.FileSystems, pass.walk),
                    std::back_inserter(candidates));
  pass.replaced = FindReplacedShares(candidates, pass.rows, pass.walk);
  if (pass.reference_ids.AcceptOtherDisks) {
    for (const std::string& point : pass.replaced)
      pass.collector.Infof("接受新磁盘: path={}", util::SanitizeUtf8(point));
    // Cleared before the insert below, so that the rows at an accepted point are compared like
    // others and can vanish when the new disk lacks their files.
    pass.replaced.clear();
  }
  pass.unmounted.insert(pass.unmounted.end(), pass.replaced.begin(), pass.replaced.end());
  // A share that holds no row has nothing to keep.
  std::erase_if(pass.unmounted, [&](const std::string& share) {
    // Left in the list, such a share would also make RememberPass fail, and the pass would not
    // reach the cache.
    return std::ranges::none_of(pass.rows, [&](const MediaItem& row) { return IsUnderAny(row.Path, {share}); });
  });

  const ScanResult& walk = pass.walk;
  for (const KeptFile& file : walk.Files) {
    // Files and rows under a set-aside share are left out alike. With another disk in place, its
    // files are not added and the rows of the first disk do not vanish.
    if (!IsUnderAny(file.Path, pass.unmounted)) pass.walked.emplace(file.Path, &file);
  }
  // Rows in the trash count as present. Every row of a vanished path goes.
  for (const MediaItem& row : pass.rows) {
    if (!IsUnderAny(row.Path, pass.unmounted)) pass.rows_by_path[row.Path].push_back(&row);
  }
  // Goes over the walk's list and not the map, so that pass.added keeps the order of the walk.
  for (const KeptFile& kept : walk.Files) {
    const std::string& file = kept.Path;
    if (!pass.walked.contains(file)) continue;
    auto found = pass.rows_by_path.find(file);
    if (found == pass.rows_by_path.end()) {
      pass.added.push_back(file);
      continue;
    }
    // A held row whose file is back at its path.
    for (const MediaItem* row : found->second) {
      if (row->GoneAt) pass.returned.push_back(*row);
    }
  }
  // With rows at "/lib/a.mkv" and "/lib/b.mkv" and a walk that found just the first, all rows at
  // the second path vanish. If the walk could not read that path or a folder above it, they stay
  // untouched.
  for (const auto& [row_path, path_rows] : pass.rows_by_path) {
    // What the walk could not see is not gone.
    if (pass.walked.contains(row_path) || IsUnderAny(row_path, walk.UnreadableEntries)) continue;
    for (const MediaItem* row : path_rows) pass.vanished.push_back(*row);
  }
  // Rows whose files swapped places, or moved along a chain of renames.
  auto stable = [&](const std::string& path) {
    // The folder is asked because the answer belongs to the file system, not to the file. When its
    // place can't be determined, the path counts as unstable.
    auto place = PlaceOfNearestFolder(library_.UserID, util::DirPath(path));
    return place && place->StableInodes;
  };
  // Such a path goes into both lists: its old rows as vanished, its present file as added. If
  // a.mkv and b.mkv swapped names, both rows and both paths are listed. Erasing the path keeps
  // FindChangedFiles from taking the same rows for changed ones. The unchecked lookup relies on
  // each returned path being a key of the map, named once.
  for (const std::string& path : FindDepartedPaths(walk, pass.rows_by_path, stable)) {
    auto found = pass.rows_by_path.find(path);
    for (const MediaItem* row : found->second) pass.vanished.push_back(*row);
    pass.rows_by_path.erase(found);
    pass.added.push_back(path);
  }
  pass.changes = FindChangedFiles(walk, pass.rows_by_path);
  DropFailuresOfStoredFiles(pass);
  return util::Ok();
}

// Decides whether the pass counts as complete. By now the other steps have written what they
// could; an error here reports what was held back and leaves the cache entry alone.
util::Status MediaLibraryScanner::RememberPass(Pass& pass) {
  // The cache keeps the last complete pass, so that each pass says so again.
  if (!pass.replaced.empty()) return util::Fail(ReplacedSharesError(pass.replaced, library_.ID));
  // Replaced shares were added to this list too, which is why they are asked for first; otherwise
  // they would be reported as not mounted.
  if (!pass.unmounted.empty()) return util::Fail(UnmountedSharesError(pass.unmounted));
  std::vector<SilentEntry> silent = pass.walk.SilentEntries;
  // The walk notes shares that were silent while it ran, and FailOrVanish those that stopped
  // answering afterwards; both are reported together.
  silent.insert(silent.end(), pass.silent.begin(), pass.silent.end());
  if (!silent.empty()) return util::Fail(SilentSharesError(silent));
  if (!pass.emptied.empty()) return util::Fail(EmptiedFoldersError(pass.emptied, gone_file_hold_));
  if (pass.changed) {
    // The pass's own writes altered the row stats. Caching the ones read before them would make
    // the next pass compare the folder again for nothing.
    auto stats = catalogue_->GetDirectoryDatabaseStats(library_.UserID, library_.Path);
    if (!stats) return util::Fail(stats.error());
    pass.db_stats = *stats;
  }
  // A folder that becomes readable again changes no time the cache
  // compares, and a file that left while it was built may come back.
  if (!pass.walk.UnreadableEntries.empty() || pass.files_vanished) return util::Ok();
  cache_.UpdateDirectoryCache(library_.UserID, library_.Path, pass.walk, pass.db_stats);
  return util::Ok();
}

// Writes the points and the ids separately, each when it differs from the reference. The record is
// saved before memory is updated, so a failed save ends the pass with the old value still in
// memory.
util::Status MediaLibraryScanner::RememberMounts(const Pass& pass) {
  MountRecord next =
      NextMountRecord(pass.reference_mounts, pass.reference_ids, pass.walk, pass.unmounted, pass.replaced, BootId());
  next.Ids.OtherDisks = pass.replaced;
  // An acceptance read is ended by the record that follows it.
  next.Ids.AcceptOtherDisks = pass.reference_ids.AcceptOtherDisks;
  if (next.Points != pass.reference_mounts) {
    if (record_) {
      if (auto saved = record_->SaveMountPoints(next.Points); !saved) return saved;
    }
    mounts_ = next.Points;
  }
  // A set acceptance forces the save even if nothing else differs. The record receives the flag as
  // it was read; the copy in memory is cleared after the save.
  if (next.Ids != pass.reference_ids || next.Ids.AcceptOtherDisks) {
    if (record_) {
      if (auto saved = record_->SaveMountIds(next.Ids); !saved) return saved;
    }
    next.Ids.AcceptOtherDisks = false;
    mount_ids_ = std::move(next.Ids);
  }
  return util::Ok();
}

bool MediaLibraryScanner::RetryDue(const ScanResult& walk) const {
  // A due record counts if the walk still found its file. Without that test, the record of a
  // deleted file would force a comparison on each pass.
  for (const std::string& due : failures_.RetryDue()) {
    if (std::ranges::any_of(walk.Files, [&](const KeptFile& file) { return file.Path == due; })) return true;
  }
  return false;
}

util::Result<ScanResult> MediaLibraryScanner::ScanLibraryVideoPaths(const util::Context& ctx) const {
  if (auto done = ctx.Check(); !done) return util::Fail(done.error());
  auto full = util::BuildFullPath(library_.UserID, library_.Path);
  if (!full) return util::Fail(full.error());
  auto walk = NewVideoFileScanner().ScanUserDirectory(*full);
  if (!walk) return util::FailWrap(fmt::format("scan path {} failed", library_.Path), walk.error());
  // The walk is not given the context, so a cancellation during it takes effect here, once it has
  // returned.
  if (auto done = ctx.Check(); !done) return util::Fail(done.error());
  return walk;
}

// What becomes of one new file, decided before any build starts so that
// builds can run ahead; everything else happens in file order.
struct MediaLibraryScanner::PlannedFile {
  // Points into the AddPaths of the groups, which must outlive the plans.
  const std::string* path;
  bool skipped = false;              // failed in an earlier pass
  std::optional<util::Error> unfit;  // never built
  size_t job = 0;                    // its build otherwise
};

// What the pass stored of its new files so far.
struct MediaLibraryScanner::AddedMedia {
  TypeCounts types;
  // Series and seasons stored by this pass: a build that ran ahead of their
  // store brought them again, and a build after it would not have.
  std::set<std::string> stored_ancestors;
};

// Plans all new files, hands the buildable ones to BuildAhead and stores the results group by
// group. The first error stops the loop; groups stored before it stay stored.
util::Status MediaLibraryScanner::CreateAddedMedia(const util::Context& ctx,
                                                   const std::vector<ScanDirectoryVideoGroup>& groups, Pass& pass) {
  // One time for the whole pass: the failures recorded from here on share it, and their retry
  // times are counted from it.
  pass.failure_time = std::chrono::system_clock::now();
  std::vector<BuildAhead::Job> jobs;
  std::vector<std::vector<PlannedFile>> plans = PlanAddedFiles(groups, pass, jobs);
  // The build leaves the pass alone, because it may run well before its file's turn. Counters,
  // failure records and stores are handled when StoreGroup takes the result.
  BuildAhead ahead(ctx, std::move(jobs), [this](const util::Context& build_ctx, const KeptFile& file) {
    return catalogue_->BuildMediaItemsForPathWithContext(build_ctx, file);
  });
  AddedMedia added;
  util::Status outcome = util::Ok();
  for (const std::vector<PlannedFile>& group : plans) {
    outcome = StoreGroup(ctx, group, ahead, added, pass);
    if (!outcome) break;
  }
  if (pass.stats.Added > 0 && outcome) {
    pass.changed = true;
    RecordBehavior("create", pass.stats.Added, added.types);
  }
  return outcome;
}

std::vector<std::vector<MediaLibraryScanner::PlannedFile>> MediaLibraryScanner::PlanAddedFiles(
    const std::vector<ScanDirectoryVideoGroup>& groups, const Pass& pass, std::vector<BuildAhead::Job>& jobs) const {
  std::vector<std::vector<PlannedFile>> plans(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& path : groups[g].AddPaths) {
      PlannedFile plan{&path};
      const KeptFile& file = pass.FileAt(path);
      if (failures_.IsFailed(path, file.Facts)) {
        plan.skipped = true;
      } else if (auto fit = CheckNewFile(file); !fit) {
        plan.unfit = fit.error();
      } else {
        // The index is taken before the push. For files A, B and C with A failed earlier, the jobs
        // are B and C, so B gets 0 and C gets 1.
        plan.job = jobs.size();
        jobs.push_back({file, groups[g].TotalVideoCount});
      }
      plans[g].push_back(std::move(plan));
    }
  }
  return plans;
}

// Stores the items of each file as its own batch, except plain videos, which are collected and
// stored last in one batch.
util::Status MediaLibraryScanner::StoreGroup(const util::Context& ctx, const std::vector<PlannedFile>& group,
                                             BuildAhead& ahead, AddedMedia& added, Pass& pass) {
  if (auto done = ctx.Check(); !done) return done;
  std::vector<MediaItem> videos;
  for (const PlannedFile& file : group) {
    auto items = TakeBuiltItems(ctx, file, ahead, pass);
    if (!items) return util::Fail(items.error());
    // Two episodes of a new season may both arrive as series, season and episode. The first is
    // stored whole; the second is cut down to its episode here, or the series and season would be
    // stored twice.
    std::erase_if(*items, [&](const MediaItem& item) {
      auto key = media_library_scanner_cc::AncestorKey(item);
      return key && added.stored_ancestors.contains(*key);
    });
    // Nothing to store: the file was skipped, or its failure has already been dealt with.
    if (items->empty()) continue;
    if (items->size() == 1 && items->front().ItemType == media::domain::kMediaItemTypeVideo) {
      videos.push_back(std::move(items->front()));
      continue;
    }
    if (auto written = StoreAdded(ctx, *items, added, pass); !written) return written;
  }
  // A folder's plain videos go together, so that they can share a folder item.
  if (videos.empty()) return util::Ok();
  return StoreAdded(ctx, videos, added, pass);
}

// An empty list means that the file is settled and the pass goes on; an error means that the pass
// must end.
util::Result<std::vector<MediaItem>> MediaLibraryScanner::TakeBuiltItems(const util::Context& ctx,
                                                                         const PlannedFile& file, BuildAhead& ahead,
                                                                         Pass& pass) {
  const std::string& path = *file.path;
  if (file.skipped) {
    pass.collector.Warnf("跳过历史解析失败文件: path={}", util::SanitizeUtf8(path));
    ++pass.stats.MetaSkipped;
    return std::vector<MediaItem>{};
  }
  if (file.unfit) {
    FailOrVanish(path, *file.unfit, pass);
    return std::vector<MediaItem>{};
  }
  auto items = ahead.Take(file.job);
  if (items) return items;
  if (auto ending = PassEndingError(ctx, items.error())) return util::Fail(*ending);
  FailOrVanish(path, items.error(), pass);
  return std::vector<MediaItem>{};
}

// Tells errors that end the pass from those a single file is to blame for, which give none. The
// context comes first: a cancelled build can fail in many ways, and blaming its file would leave a
// failure record for nothing.
std::optional<util::Error> MediaLibraryScanner::PassEndingError(const util::Context& ctx,
                                                                const util::Error& error) const {
  if (auto done = ctx.Err()) return done;
  // The pass's own context was still live just above, so the deadline that ran out was a narrower
  // one.
  if (error.Is(util::kErrDeadlineExceeded)) return util::Error(kErrVideoMetadataTimeout);
  switch (catalogue_->FailureKindOf(error)) {
    case media::command::FailureKind::kFile:
      return std::nullopt;
    case media::command::FailureKind::kDatabase:
      return error;
    case media::command::FailureKind::kService:
      break;
  }
  // Wrapped in this kind because Scan tests for it after the pass.
  return util::Error::Wrap(kErrVideoMetadataFetchFailed, error);
}

// O_PATH needs no read permission on the file, so an unreadable file still counts as there. Errors
// other than a missing file or folder, such as EACCES, do not count as vanished either.
bool MediaLibraryScanner::VanishedMeanwhile(const std::string& path) const {
  auto file = util::OpenInUserHome(library_.UserID, path, O_PATH);
  return !file && (file.error() == ENOENT || file.error() == ENOTDIR);
}

void MediaLibraryScanner::FailOrVanish(const std::string& path, const util::Error& error, Pass& pass) {
  // Asked before anything else, since a file on a share that does not answer can be called neither
  // faulty nor gone. No failure is recorded for it, and the share makes RememberPass fail.
  if (auto errnum = SilentShareErrorAt(library_.UserID, path)) {
    const std::string share = ShareOf(path, pass.walk);
    pass.collector.Warnf("共享未响应，文件留待下次扫描: path={} share={} error={}", util::SanitizeUtf8(path),
                         util::SanitizeUtf8(share), std::strerror(*errnum));
    pass.silent.push_back({share, *errnum});
    return;
  }
  if (!VanishedMeanwhile(path)) {
    RecordFailure(path, error, pass);
    return;
  }
  pass.collector.Infof("文件在处理时消失: path={}", util::SanitizeUtf8(path));
  // Keeps RememberPass from updating the cache.
  pass.files_vanished = true;
}

void MediaLibraryScanner::RecordFailure(const std::string& path, const util::Error& error, Pass& pass) {
  std::optional<util::SysTime> retry_at;
  // Only these faults get a retry time. With a failure at 12:00 and a delay of one hour, say, the
  // file is due at 13:00, and RetryDue then makes a pass compare the folder although nothing in it
  // changed.
  if (mediameta::tmdb::IsAnswerFault(error)) {
    retry_at = pass.failure_time + answer_retry_delay_;
    pass.answer_failures.push_back(path);
  }
  failures_.RecordFailure(path, error, pass.failure_time, pass.FactsOf(path), retry_at);
  // The count is tested before it is raised, so the first ten failures are named and the eleventh
  // is just counted.
  if (pass.stats.MetaFailed < media_library_scanner_cc::kFailuresShown) {
    pass.collector.Warnf("媒体元数据解析失败: path={} error={}", util::SanitizeUtf8(path), error.message());
  }
  ++pass.stats.MetaFailed;
}

// The bookkeeping follows a successful store. A failed batch leaves the failure records, the
// stored ancestors and the type counts as they were.
util::Status MediaLibraryScanner::StoreAdded(const util::Context& ctx, std::vector<MediaItem>& items, AddedMedia& added,
                                             Pass& pass) {
  if (auto written = StoreItems(ctx, items, pass); !written) return written;
  for (const MediaItem& item : items) {
    if (!item.Path.empty()) failures_.Remove(item.Path);
    if (auto key = media_library_scanner_cc::AncestorKey(item)) added.stored_ancestors.insert(*key);
    if (media::domain::IsFileBackedItemType(item.ItemType)) pass.stored.push_back(item);
    ++added.types[item.ItemType];
  }
  return util::Ok();
}

util::Status MediaLibraryScanner::CheckNewFile(const KeptFile& file) {
  // NUL is valid UTF-8, so it needs a test of its own.
  if (!util::IsValidUtf8(file.Path) || file.Path.find('\0') != std::string::npos) {
    return util::Fail("file name is not valid UTF-8");
  }
  if (!file.Facts.Regular) return util::Fail("not a regular file");
  return util::Ok();
}

// Asked right before catalogue writes, not once per pass, because the runner may be removed while
// files are being built. Without a write check set, a live context and an attached runner are
// enough.
util::Status MediaLibraryScanner::CheckCanWrite(const util::Context& ctx) const {
  if (auto done = ctx.Check(); !done) return done;
  if (detached_) return util::Fail(util::Error("library runner detached", util::kErrCanceled));
  return write_check_ ? write_check_() : util::Ok();
}

util::Status MediaLibraryScanner::StoreItems(const util::Context& ctx, std::vector<MediaItem>& items, Pass& pass) {
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  if (auto created = catalogue_->CreateMediaBatch(items); !created) return created;
  // Counts items, not files: the first episode of a new series adds three with its series and
  // season, while ToAdd counted one.
  pass.stats.Added += static_cast<int64_t>(items.size());
  return util::Ok();
}

// Records missing times and new identities in bulk first, then reads the changed files again one
// by one. The two bulk records do not set pass.changed, so by themselves they do not make Scan
// report a change.
util::Status MediaLibraryScanner::RefreshChangedFiles(const util::Context& ctx, const ChangedFiles& changes,
                                                      Pass& pass) {
  if (!changes.Unrecorded.empty()) {
    if (auto writable = CheckCanWrite(ctx); !writable) return writable;
    if (auto recorded = catalogue_->RecordMediaFileModTimes(changes.Unrecorded); !recorded) return recorded;
  }
  if (!changes.Relocated.empty()) {
    if (auto writable = CheckCanWrite(ctx); !writable) return writable;
    if (auto recorded = catalogue_->RecordMediaFileIdentities(changes.Relocated); !recorded) return recorded;
  }
  for (const MediaItem& row : changes.Changed) {
    if (failures_.IsFailed(row.Path, pass.FactsOf(row.Path))) {
      pass.collector.Warnf("跳过历史解析失败文件: path={}", util::SanitizeUtf8(row.Path));
      ++pass.stats.MetaSkipped;
      continue;
    }
    // Asked anew for each row, because reading a file's facts takes time in which the runner may
    // be detached.
    if (auto writable = CheckCanWrite(ctx); !writable) return writable;
    auto refreshed = catalogue_->RefreshMediaFileFacts(ctx, row);
    if (!refreshed) {
      if (auto ending = PassEndingError(ctx, refreshed.error())) return util::Fail(*ending);
      // The row keeps the facts it had.
      FailOrVanish(row.Path, refreshed.error(), pass);
      continue;
    }
    failures_.Remove(row.Path);
    ++pass.stats.Refreshed;
    pass.changed = true;
  }
  return util::Ok();
}

void MediaLibraryScanner::RecordRowsBehavior(const std::string& action, int64_t count,
                                             const std::vector<MediaItem>& rows) const {
  TypeCounts types;
  std::vector<std::string> paths;
  for (const MediaItem& row : rows) {
    ++types[row.ItemType];
    paths.push_back(util::SanitizeUtf8(row.Path));
  }
  // Sorted before the cut, so that the names kept do not depend on row order. For 250 rows, the
  // first 100 paths are named while the type counts cover all 250.
  std::ranges::sort(paths);
  paths.resize(std::min(paths.size(), media_library_scanner_cc::kBehaviorPathsShown));
  RecordBehavior(action, count, types, paths);
}

void MediaLibraryScanner::RecordBehavior(const std::string& action, int64_t count, const TypeCounts& types,
                                         const std::vector<std::string>& paths) const {
  util::Json object_types = util::Json::object();
  for (const auto& [type, n] : types) object_types[type] = n;
  logging::behaviorlog::Event event;
  event.Module = "media";
  event.ActorID = library_.UserID;
  event.Source = "scanner";
  event.Action = action;
  event.Resource = "library";
  event.ResourceID = std::to_string(library_.ID);
  event.Count = count;
  event.Attributes = {{"libraryPath", library_.Path}, {"objectTypes", std::move(object_types)}};
  // The attribute is left out when no paths are given, as for the create event.
  if (!paths.empty()) event.Attributes["paths"] = util::JsonArray(paths);
  logging::behaviorlog::Record(logger_, std::move(event));
}

// Replaces the record alone. The cache, failure records and mounts stay, and the logger keeps the
// user id it was built with.
void MediaLibraryScanner::ReplaceLibrary(const domain::MediaLibrary& library) { library_ = library; }

int MediaLibraryScanner::ResetScanState() {
  // Cleared even if no failure record goes, unlike in the two methods below, which clear the cache
  // when they removed something.
  cache_.ClearCache();
  return failures_.RemoveIf([](const MetaFailureRecord& record) { return !record.PastProbeBound; });
}

// The next pass compares the folder again, so that it tries the files.
int MediaLibraryScanner::ClearMetaFailures() {
  int cleared = failures_.Clear();
  if (cleared > 0) cache_.ClearCache();
  return cleared;
}

bool MediaLibraryScanner::ClearMetaFailure(const std::string& path) {
  bool cleared = failures_.Remove(path);
  if (cleared) cache_.ClearCache();
  return cleared;
}

void MediaLibraryScanner::LogMetaFailures() {
  const std::string id_line = fmt::format("媒体库ID: {}", library_.ID);
  std::vector<MetaFailureRecord> records = failures_.List();
  if (records.empty()) {
    media_library_scanner_cc::eventlog::Info(logger_, "元数据解析失败记录查询完成", {id_line, "失败记录数: 0"});
    return;
  }
  for (const std::string& line : FormatMetaFailureRecords(records)) {
    media_library_scanner_cc::eventlog::Warn(logger_, "元数据解析失败记录",
                                             {id_line, "详情: " + util::SanitizeUtf8(line)});
  }
}

// A pass under way stops at its next CheckCanWrite; a catalogue call already running is not
// interrupted.
void MediaLibraryScanner::Detach() { detached_ = true; }

void MediaLibraryScanner::SetWriteCheck(std::function<util::Status()> check) { write_check_ = std::move(check); }

// Once set, the record outranks memory: the next pass overwrites the mount points and ids held
// here with the stored ones.
void MediaLibraryScanner::SetLibraryRecord(std::shared_ptr<LibraryRecord> record) { record_ = std::move(record); }

void MediaLibraryScanner::ClearCache() { cache_.ClearCache(); }

bool MediaLibraryScanner::HasDirectoryCache() const {
  return cache_.GetDirectoryCache(library_.UserID, library_.Path).has_value();
}

int MediaLibraryScanner::MetaFailureCount() const { return static_cast<int>(failures_.List().size()); }

// Returns a copy, so the caller sees the figures of one finished pass even while another is
// running.
ScanStats MediaLibraryScanner::LastScanStats() const {
  std::shared_lock lock(stats_mu_);
  return last_stats_;
}

}  // namespace medialib::scan
