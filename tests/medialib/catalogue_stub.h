/*
 * Gives scanner tests a catalogue that keeps its rows in the test database while letting a test
 * replace or observe single steps. A call goes first to a function the test has set, where there
 * is one, then to the operator, and otherwise to the store or to a result that means nothing
 * happened. The operator and the stub's own store share one connection pool, so rows written
 * through one are visible through the other. One mutex guards the recorded batches and re-read
 * paths. The build and refresh functions and the operator are read without it, so set them between
 * passes, not during one.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/command/file_moves.h"
#include "media/command/operator.h"
#include "media/store/file_identities.h"
#include "media/store/store.h"
#include "medialib/runtime/runner_catalogue.h"
#include "util/home_fd.h"
#include "util/timefmt.h"

namespace medialib::testing {

// A catalogue writer over the real store that records its batches. Builds
// go to the test's function (its file items get the file's size and time),
// else to the real operator; batches and
// holds go to the operator when there is one, else straight to the
// store; so do the reads of changed files, which are recorded and go to the
// test's function when it has one (without either they change nothing).
class StubCatalogue : public runner::RunnerCatalogue {
 public:
  using BuildFunc =
      std::function<util::Result<std::vector<media::domain::MediaItem>>(const util::Context&, const std::string&)>;
  using RefreshFunc = std::function<util::Result<int64_t>(const util::Context&, const std::string&)>;
  using FactsFunc =
      std::function<util::Result<media::domain::MediaItem>(const util::Context&, const media::domain::MediaItem&)>;

  explicit StubCatalogue(std::shared_ptr<db::Pool> pool) : store_(pool), identities_(pool) {}
  // A stub whose builds and writes go to the real operator of `user`.
  static std::shared_ptr<StubCatalogue> OverOperator(const std::shared_ptr<db::Pool>& pool, const std::string& user) {
    auto stub = std::make_shared<StubCatalogue>(pool);
    // The operator gets a Store of its own over the same pool, and no settings store.
    stub->op =
        media::command::NewMediaOperatorWithSettingsStore(user, std::make_shared<media::store::Store>(pool), nullptr);
    return stub;
  }

  // The store under the stub, for the test's own reads and writes.
  media::store::Store& store() { return store_; }

  util::Result<media::domain::DirectoryStats> GetDirectoryDatabaseStats(const std::string& user_id,
                                                                        std::string_view dir) override {
    return store_.GetDirectoryDatabaseStats(user_id, dir);
  }
  util::Result<std::vector<media::domain::MediaItem>> GetMediaItemsByLibraryPath(const std::string& user_id,
                                                                                 const std::string& library_path,
                                                                                 bool include_deleted) override {
    return store_.GetMediaItemsByLibraryPath(user_id, library_path, include_deleted);
  }
  util::Result<uint64_t> GetLibraryVideoCountByPath(const std::string& user_id,
                                                    std::string_view library_path) override {
    return store_.GetLibraryVideoCountByPath(user_id, library_path);
  }
  util::Result<std::vector<media::domain::MediaItem>> BuildMediaItemsForPathWithContext(
      const util::Context& ctx, const scan::KeptFile& file) override {
    // Without a build function this dereferences op, so a stub that has neither must not be asked
    // to build. The operator's items are returned as they come; just the test's own are completed
    // below.
    if (!build) return op->BuildMediaItemsForFoundFileWithContext(ctx, scan::FoundFileOf(file));
    auto items = build(ctx, file.Path);
    if (items) {
      for (auto& item : *items) RecordFileFacts(item);
    }
    return items;
  }
  util::Status CreateMediaBatch(std::vector<media::domain::MediaItem>& items) override {
    // Held across the write, so batches lists the calls in the order they reached the store, even
    // from several threads.
    std::lock_guard lock(mu);
    auto stored = op ? op->CreateMediaBatch(items) : store_.CreateMediaBatch(items);
    // Copied after the write, and also when it failed. The record therefore holds whatever the
    // call changed in the items.
    batches.push_back(items);
    return stored;
  }
  util::Result<media::domain::MediaItem> RefreshMediaFileFacts(const util::Context& ctx,
                                                               const media::domain::MediaItem& row) override {
    // The test's facts function runs with mu held, so it must not lock mu or it would deadlock.
    std::lock_guard lock(mu);
    // Noted before the read, so an attempt that fails is counted too.
    refreshed.push_back(row.Path);
    if (facts) return facts(ctx, row);
    if (!op) return row;
    return op->RefreshMediaFileFactsWithContext(ctx, row);
  }
  // Without an operator the times stay unrecorded.
  util::Status RecordMediaFileModTimes(const std::vector<std::pair<uint64_t, util::SysTime>>& times) override {
    return op ? op->RecordMediaFileModTimes(times) : util::Ok();
  }
  util::Status RecordMediaFileIdentities(const std::vector<media::domain::MediaItem>& items) override {
    // The whole list is recorded under the first item's user, so one call must not mix users. The
    // empty check comes first because front() needs an item.
    return items.empty() ? util::Ok() : identities_.Record(items.front().UserID, items);
  }
  util::Result<std::vector<media::domain::MediaItem>> FindMediaByFileInodes(
      const std::vector<int64_t>& inodes) override {
    if (!op) return std::vector<media::domain::MediaItem>{};
    // Inodes say nothing of whose files they are; the user comes from the operator.
    return identities_.ListByInodes(op->UserID, inodes);
  }
  // Without an operator nothing moves.
  util::Result<std::optional<media::domain::MediaItem>> MoveMediaFile(
      const util::Context& ctx, const media::domain::MediaItem& row, const std::string& path, int64_t device,
      int64_t inode, const media::domain::MediaItem* rebuilt) override {
    if (!op) return std::nullopt;
    // A rebuilt item is handed on with the move; with null the row moves with just its new path,
    // device and inode.
    if (rebuilt) return media::command::MoveMediaFileWithNewMatch(*op, ctx, row, path, device, inode, *rebuilt);
    return op->MoveMediaFile(row, path, device, inode);
  }
  util::Result<std::set<uint64_t>> FoldReplacedFiles(
      const std::vector<std::pair<media::domain::MediaItem, uint64_t>>& replaced) override {
    if (!op) return std::set<uint64_t>{};
    return media::command::FoldReplacedMediaFiles(*op, replaced);
  }
  util::Result<int64_t> HoldGoneMediaItems(const std::vector<media::domain::MediaItem>& items) override {
    if (op) return op->HoldGoneMediaItems(items);
    // Must come before the front() below. The operator branch above passes empty lists on
    // unchecked.
    if (items.empty()) return 0;
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const auto& item : items) rows.emplace_back(item.ID, item.Path);
    auto held = store_.HoldGoneMediaFiles(items.front().UserID, rows);
    if (!held) return util::Fail(held.error());
    // Counts the rows the store reports as held, not the rows it was asked to hold.
    return static_cast<int64_t>(held->size());
  }
  util::Status ShowReturnedMediaItems(const std::vector<media::domain::MediaItem>& items) override {
    if (op) return op->ShowReturnedMediaItems(items);
    std::vector<uint64_t> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    // An empty list succeeds without touching the store, and without calling front() on nothing.
    return items.empty() ? util::Ok() : store_.ShowReturnedMediaFiles(items.front().UserID, ids);
  }
  // Without an operator nothing is due.
  util::Result<std::vector<media::domain::MediaItem>> ListHeldMediaItemsDue(const std::string& library_path,
                                                                            std::chrono::seconds hold) override {
    if (!op) return std::vector<media::domain::MediaItem>{};
    return op->Store->ListHeldMediaFilesDue(op->UserID, library_path, hold);
  }
  util::Result<int64_t> PurgeHeldMediaItems(const std::vector<media::domain::MediaItem>& items,
                                            std::chrono::seconds hold) override {
    return op ? op->PurgeHeldMediaItems(items, hold) : util::Result<int64_t>(0);
  }
  util::Result<int64_t> RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                     const std::string& path) override {
    // Unlike most calls here this one does not fall back to the operator: with no refresh function
    // it reports 0 even when op is set.
    return refresh ? refresh(ctx, path) : util::Result<int64_t>(0);
  }
  media::command::FailureKind FailureKindOf(const util::Error& error) const override {
    // The qualified name is needed: inside the class a bare FailureKindOf would find this method
    // and recurse.
    return media::command::FailureKindOf(error);
  }

  // Null for a stub that works on the store alone. The methods test it on each call, so it decides
  // between the two ways of working.
  std::shared_ptr<media::command::MediaOperator> op;
  BuildFunc build;
  RefreshFunc refresh;
  FactsFunc facts;
  // Guards batches and refreshed. A test that reads them while a pass may be running has to take
  // it too.
  std::mutex mu;
  // One entry for each CreateMediaBatch call, so the grouping of the items can be checked as well.
  std::vector<std::vector<media::domain::MediaItem>> batches;
  std::vector<std::string> refreshed;  // paths whose facts were read again

  // What a real build reads of the file, for items the test built bare.
  static void RecordFileFacts(media::domain::MediaItem& item) {
    // Leaves alone items without a path, such as a series, and those for which the test chose a
    // size or time itself.
    if (item.Path.empty() || item.FileSize != 0 || item.FileModTime) return;
    // The path is resolved inside the home of item.UserID, so the build function must set that
    // field. O_PATH is enough for fstat and does not open the content for reading.
    auto file = util::OpenInUserHome(item.UserID, item.Path, O_PATH);
    struct stat st {};
    // A file that cannot be opened is no error here: the item simply stays without facts, so tests
    // may build items for files that do not exist.
    if (!file || ::fstat(file->get(), &st) != 0) return;
    item.FileSize = st.st_size;
    // Goes through RecordedFileTime so that the time has the form stored rows are compared in.
    item.FileModTime = media::domain::RecordedFileTime(util::TimeFromTimespec(st.st_mtim));
    item.FileDevice = static_cast<int64_t>(st.st_dev);
    item.FileInode = static_cast<int64_t>(st.st_ino);
  }

 private:
  media::store::Store store_;
  media::store::FileIdentities identities_;
};

}  // namespace medialib::testing
