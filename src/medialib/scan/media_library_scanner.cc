#include "medialib/scan/media_library_scanner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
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
#include "medialib/scan/unavailable_dirs.h"
#include "util/home_fd.h"
#include "util/userpath.h"
#include "util/utf8.h"

namespace medialib::scan {
namespace {

using media::domain::MediaItem;
namespace eventlog = logging::eventlog;

// Series and seasons by TMDB id; none for other items.
std::optional<std::string> AncestorKey(const MediaItem& item) {
  if (item.ItemType != media::domain::kMediaItemTypeSeries && item.ItemType != media::domain::kMediaItemTypeSeason) {
    return std::nullopt;
  }
  return item.ItemType + ":" + item.TmdbID;
}

}  // namespace

struct MediaLibraryScanner::Pass {
  explicit Pass(const logging::Entry& logger) : collector("媒体库扫描", {logging::WithLogger(logger)}) {}

  logging::LogCollector collector;
  ScanStats stats;
  bool changed = false;
  util::SysTime failure_time{};
  // The walked files by path.
  std::unordered_map<std::string_view, const WalkedFile*> walked;

  const WalkedFile& FactsOf(const std::string& path) const {
    static const WalkedFile kNone;
    auto it = walked.find(path);
    return it == walked.end() ? kNone : *it->second;
  }
};

namespace {

// A pass names this many failed files in its summary; the count holds them all.
constexpr int64_t kFailuresShown = 10;

}  // namespace

MediaLibraryScanner::MediaLibraryScanner(const domain::MediaLibrary& library,
                                         std::shared_ptr<LibraryCatalogue> catalogue)
    : catalogue_(std::move(catalogue)), library_(library), logger_(domain::GetLogger(library.UserID, {"scanner"})) {}

util::Result<bool> MediaLibraryScanner::Scan(const util::Context& ctx) {
  Pass pass(logger_);
  util::Status outcome = RunPass(ctx, pass);
  pass.stats.HasChanges = pass.changed;
  pass.stats.Error = outcome ? "" : outcome.error().message();
  {
    std::unique_lock lock(stats_mu_);
    last_stats_ = pass.stats;
  }
  namespace structfmt = logging::structfmt;
  pass.collector.Infof(
      "{}", structfmt::Format(pass.stats, {structfmt::WithZeroValues(), structfmt::WithGroupTitle("扫描结果")}));
  // A pass ended by the same error as the one before (an outage retried)
  // says so in one line; the first one and the one after it print in full.
  // Folders still empty are logged once, by the runner.
  const std::string error_before = std::exchange(last_error_, pass.stats.Error);
  const bool unavailable = !outcome && outcome.error().Is(kErrFolderUnavailable);
  const bool repeated = !outcome && pass.stats.Error == error_before && !unavailable;
  pass.collector.SetShouldPrintOnFlush(pass.changed || pass.stats.MetaFailed > 0 ||
                                       (!outcome && !repeated && !unavailable) || (outcome && !error_before.empty()));
  pass.collector.FlushAuto();
  if (repeated) logger_.Infof("媒体库扫描仍然失败: 错误: {}", pass.stats.Error);
  if (!outcome) return util::Fail(outcome.error());
  return pass.changed;
}

util::Status MediaLibraryScanner::RunPass(const util::Context& ctx, Pass& pass) {
  const std::string& user_id = library_.UserID;
  const std::string& path = library_.Path;
  // A missing or unreadable folder never leads to deletions.
  if (auto exists = domain::ValidatePathExists(user_id, path); !exists) return exists;
  auto walk = ScanLibraryVideoPaths(ctx);
  if (!walk) return util::Fail(walk.error());
  pass.stats.ScannedFiles = static_cast<int64_t>(walk->FilePaths.size());
  for (const std::string& entry : unavailable_.Update(walk->UnavailableDirs)) {
    eventlog::Warn(logger_, "跳过无法读取的条目", {"路径: " + util::SanitizeUtf8(entry)});
  }
  if (auto done = ctx.Check(); !done) return done;

  auto stats = catalogue_->GetDirectoryDatabaseStats(user_id, path);
  if (!stats) return util::Fail(stats.error());
  if (cache_.ShouldSkipDirectoryScan(user_id, path, *walk, *stats)) {
    pass.stats.CacheHit = true;
    pass.collector.Debugf("目录 {} 使用缓存跳过扫描", path);
    return util::Ok();
  }

  auto rows = catalogue_->GetMediaItemsByLibraryPath(user_id, path, true);
  if (!rows) return util::Fail(rows.error());
  pass.stats.ExistingFiles = static_cast<int64_t>(rows->size());

  // Rows in the trash count as present. Every row of a vanished path goes.
  for (size_t i = 0; i < walk->FilePaths.size() && i < walk->Files.size(); ++i) {
    pass.walked.emplace(walk->FilePaths[i], &walk->Files[i]);
  }
  RowsByPath rows_by_path;
  for (const MediaItem& row : *rows) rows_by_path[row.Path].push_back(&row);
  std::vector<std::string> added;
  for (const std::string& file : walk->FilePaths) {
    if (!rows_by_path.contains(file)) added.push_back(file);
  }
  std::vector<MediaItem> missing;
  for (const auto& [row_path, path_rows] : rows_by_path) {
    // What the walk could not see is not gone.
    if (pass.walked.contains(row_path) || IsUnderUnavailable(row_path, walk->UnavailableDirs)) continue;
    for (const MediaItem* row : path_rows) missing.push_back(*row);
  }
  ChangedFiles changes = FindChangedFiles(*walk, rows_by_path);
  auto moved = CarryMovedFiles(ctx, *walk, added, missing, changes, pass.collector);
  if (!moved) return util::Fail(moved.error());
  pass.changed = *moved;
  // Rows below folders found empty whose files did not move elsewhere stay.
  std::vector<std::string> emptied = FindSuddenlyEmptyDirs(*walk, missing);
  walk->UnavailableDirs.insert(walk->UnavailableDirs.end(), emptied.begin(), emptied.end());
  KeepRowsBelow(emptied, missing);
  pass.stats.ToAdd = static_cast<int64_t>(added.size());
  pass.stats.ToDelete = static_cast<int64_t>(missing.size());
  pass.stats.ToRefresh = static_cast<int64_t>(changes.Changed.size());
  if (auto done = ctx.Check(); !done) return done;

  if (auto created = CreateAddedMedia(ctx, BuildScanDirectoryVideoGroups(walk->FilePaths, added), pass); !created) {
    return created;
  }
  if (auto done = ctx.Check(); !done) return done;
  if (auto removed = RemoveDeletedMedia(ctx, missing, pass); !removed) return removed;
  if (auto done = ctx.Check(); !done) return done;
  if (auto refreshed = RefreshChangedFiles(ctx, changes, pass); !refreshed) return refreshed;
  if (auto done = ctx.Check(); !done) return done;

  // The cache keeps the last full pass, so that each pass says so again.
  if (!emptied.empty()) return util::Fail(SuddenlyEmptyDirsError(emptied));
  if (pass.changed) {
    stats = catalogue_->GetDirectoryDatabaseStats(user_id, path);
    if (!stats) return util::Fail(stats.error());
  }
  // A folder that becomes readable again changes no time the cache compares.
  if (walk->UnavailableDirs.empty()) cache_.UpdateDirectoryCache(user_id, path, *walk, *stats);
  return util::Ok();
}

util::Result<ScanResult> MediaLibraryScanner::ScanLibraryVideoPaths(const util::Context& ctx) const {
  if (auto done = ctx.Check(); !done) return util::Fail(done.error());
  auto full = util::BuildFullPath(library_.UserID, library_.Path);
  if (!full) return util::Fail(full.error());
  auto walk = NewVideoFileScanner().ScanUserDirectory(*full);
  if (!walk) return util::FailWrap(fmt::format("scan path {} failed", library_.Path), walk.error());
  if (auto done = ctx.Check(); !done) return util::Fail(done.error());
  return walk;
}

// What becomes of one new file, decided before any build starts so that
// builds can run ahead; everything else happens in file order.
struct MediaLibraryScanner::PlannedFile {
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

util::Status MediaLibraryScanner::CreateAddedMedia(const util::Context& ctx,
                                                   const std::vector<ScanDirectoryVideoGroup>& groups, Pass& pass) {
  pass.failure_time = std::chrono::system_clock::now();
  std::vector<BuildAhead::Job> jobs;
  std::vector<std::vector<PlannedFile>> plans = PlanAddedFiles(groups, pass, jobs);
  BuildAhead ahead(ctx, std::move(jobs), [this](const util::Context& build_ctx, const std::string& path) {
    return catalogue_->BuildMediaItemsForPathWithContext(build_ctx, path);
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
      if (failures_.IsFailed(path, pass.FactsOf(path))) {
        plan.skipped = true;
      } else if (auto fit = CheckNewFile(path); !fit) {
        plan.unfit = fit.error();
      } else {
        plan.job = jobs.size();
        jobs.push_back({path, groups[g].TotalVideoCount});
      }
      plans[g].push_back(std::move(plan));
    }
  }
  return plans;
}

util::Status MediaLibraryScanner::StoreGroup(const util::Context& ctx, const std::vector<PlannedFile>& group,
                                             BuildAhead& ahead, AddedMedia& added, Pass& pass) {
  if (auto done = ctx.Check(); !done) return done;
  std::vector<MediaItem> videos;
  for (const PlannedFile& file : group) {
    auto items = TakeBuiltItems(ctx, file, ahead, pass);
    if (!items) return util::Fail(items.error());
    std::erase_if(*items, [&](const MediaItem& item) {
      auto key = AncestorKey(item);
      return key && added.stored_ancestors.contains(*key);
    });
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
    RecordFailure(path, *file.unfit, pass);
    return std::vector<MediaItem>{};
  }
  auto items = ahead.Take(file.job);
  if (items) return items;
  if (auto ending = PassEndingError(ctx, items.error())) return util::Fail(*ending);
  RecordFailure(path, items.error(), pass);
  return std::vector<MediaItem>{};
}

std::optional<util::Error> MediaLibraryScanner::PassEndingError(const util::Context& ctx,
                                                                const util::Error& error) const {
  if (auto done = ctx.Err()) return done;
  if (error.Is(util::kErrDeadlineExceeded)) return util::Error(kErrVideoMetadataTimeout);
  switch (catalogue_->FailureKindOf(error)) {
    case media::command::FailureKind::kFile:
      return std::nullopt;
    case media::command::FailureKind::kDatabase:
      return error;
    case media::command::FailureKind::kService:
      break;
  }
  return util::Error::Wrap(kErrVideoMetadataFetchFailed, error);
}

void MediaLibraryScanner::RecordFailure(const std::string& path, const util::Error& error, Pass& pass) {
  failures_.RecordFailure(path, error, pass.failure_time, pass.FactsOf(path));
  if (pass.stats.MetaFailed < kFailuresShown) {
    pass.collector.Warnf("媒体元数据解析失败: path={} error={}", util::SanitizeUtf8(path), error.message());
  }
  ++pass.stats.MetaFailed;
}

util::Status MediaLibraryScanner::StoreAdded(const util::Context& ctx, std::vector<MediaItem>& items, AddedMedia& added,
                                             Pass& pass) {
  if (auto written = StoreItems(ctx, items, pass); !written) return written;
  for (const MediaItem& item : items) {
    if (!item.Path.empty()) failures_.Remove(item.Path);
    if (auto key = AncestorKey(item)) added.stored_ancestors.insert(*key);
    ++added.types[item.ItemType];
  }
  return util::Ok();
}

util::Status MediaLibraryScanner::CheckNewFile(const std::string& path) const {
  if (!util::IsValidUtf8(path) || path.find('\0') != std::string::npos) {
    return util::Fail("file name is not valid UTF-8");
  }
  auto file = util::OpenInUserHome(library_.UserID, path, O_PATH);
  if (!file && file.error() == EXDEV) return util::Fail(util::kErrOutsideHome);
  if (!file) return util::Fail(domain::FileSystemError("open", path, file.error()));
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return util::Fail(domain::FileSystemError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return util::Fail("not a regular file");
  return util::Ok();
}

util::Status MediaLibraryScanner::CheckCanWrite(const util::Context& ctx) const {
  if (auto done = ctx.Check(); !done) return done;
  if (detached_) return util::Fail(util::Error("library runner detached", util::kErrCanceled));
  return write_check_ ? write_check_() : util::Ok();
}

util::Status MediaLibraryScanner::StoreItems(const util::Context& ctx, std::vector<MediaItem>& items, Pass& pass) {
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  if (auto created = catalogue_->CreateMediaBatch(items); !created) return created;
  pass.stats.Added += static_cast<int64_t>(items.size());
  return util::Ok();
}

util::Status MediaLibraryScanner::RefreshChangedFiles(const util::Context& ctx, const ChangedFiles& changes,
                                                      Pass& pass) {
  if (!changes.Unrecorded.empty()) {
    if (auto writable = CheckCanWrite(ctx); !writable) return writable;
    if (auto recorded = catalogue_->RecordMediaFileModTimes(changes.Unrecorded); !recorded) return recorded;
  }
  for (const MediaItem& row : changes.Changed) {
    if (failures_.IsFailed(row.Path, pass.FactsOf(row.Path))) {
      pass.collector.Warnf("跳过历史解析失败文件: path={}", util::SanitizeUtf8(row.Path));
      ++pass.stats.MetaSkipped;
      continue;
    }
    if (auto writable = CheckCanWrite(ctx); !writable) return writable;
    auto refreshed = catalogue_->RefreshMediaFileFacts(ctx, row);
    if (!refreshed) {
      if (auto ending = PassEndingError(ctx, refreshed.error())) return util::Fail(*ending);
      // The row keeps the facts it had.
      RecordFailure(row.Path, refreshed.error(), pass);
      continue;
    }
    failures_.Remove(row.Path);
    ++pass.stats.Refreshed;
    pass.changed = true;
  }
  return util::Ok();
}

util::Status MediaLibraryScanner::RemoveDeletedMedia(const util::Context& ctx, const std::vector<MediaItem>& rows,
                                                     Pass& pass) {
  if (rows.empty()) return util::Ok();
  TypeCounts types;
  for (const MediaItem& row : rows) ++types[row.ItemType];
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  if (auto deleted = catalogue_->HardDeleteMissingMediaItems(rows); !deleted) return util::Fail(deleted.error());
  pass.stats.Deleted = static_cast<int64_t>(rows.size());
  pass.changed = true;
  RecordBehavior("delete", pass.stats.Deleted, types);
  return util::Ok();
}

void MediaLibraryScanner::RecordBehavior(const std::string& action, int64_t count, const TypeCounts& types) const {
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
  logging::behaviorlog::Record(logger_, std::move(event));
}

void MediaLibraryScanner::ReplaceLibrary(const domain::MediaLibrary& library) { library_ = library; }

int MediaLibraryScanner::ResetScanState() {
  cache_.ClearCache();
  return failures_.Clear();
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
    eventlog::Info(logger_, "元数据解析失败记录查询完成", {id_line, "失败记录数: 0"});
    return;
  }
  for (const std::string& line : FormatMetaFailureRecords(records)) {
    eventlog::Warn(logger_, "元数据解析失败记录", {id_line, "详情: " + util::SanitizeUtf8(line)});
  }
}

void MediaLibraryScanner::Detach() { detached_ = true; }

void MediaLibraryScanner::SetWriteCheck(std::function<util::Status()> check) { write_check_ = std::move(check); }

void MediaLibraryScanner::ClearCache() { cache_.ClearCache(); }

bool MediaLibraryScanner::HasDirectoryCache() const {
  return cache_.GetDirectoryCache(library_.UserID, library_.Path).has_value();
}

int MediaLibraryScanner::MetaFailureCount() const { return static_cast<int>(failures_.List().size()); }

ScanStats MediaLibraryScanner::LastScanStats() const {
  std::shared_lock lock(stats_mu_);
  return last_stats_;
}

}  // namespace medialib::scan
