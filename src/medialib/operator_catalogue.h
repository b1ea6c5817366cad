/*
 * Adapts one user's MediaOperator to the RunnerCatalogue port, so that runners and scanners need
 * not know the command and store sides. Plain reads go straight to the operator's Store, changes
 * to rows go through the operator or the media::command functions that take it, and inode records
 * go through identities_, which works on the pool. Results are passed back as they come, except
 * for the language refresh, whose count is converted first.
 */
#pragma once

#include <memory>

#include "db/pool.h"
#include "media/command/file_moves.h"
#include "media/command/operator.h"
#include "media/store/file_identities.h"
#include "media/store/store.h"
#include "medialib/runtime/runner_catalogue.h"

namespace medialib {

// The library side's view of a user's catalogue operator: the storage port
// of the runners and their scanners, wired in where a user's library
// service is built.
class OperatorCatalogue : public runner::RunnerCatalogue {
 public:
  // The operator must not be null, since the methods dereference it unchecked; shared ownership
  // keeps it alive as long as the adapter.
  OperatorCatalogue(std::shared_ptr<media::command::MediaOperator> op, std::shared_ptr<db::Pool> pool)
      : op_(std::move(op)), identities_(std::move(pool)) {}

  // The user id comes from the caller here, while methods without such a parameter use
  // op_->UserID. The two kinds speak of the same rows just when the caller passes the operator's
  // own user.
  util::Result<media::domain::DirectoryStats> GetDirectoryDatabaseStats(const std::string& user_id,
                                                                        std::string_view dir) override {
    return op_->Store->GetDirectoryDatabaseStats(user_id, dir);
  }
  util::Result<std::vector<media::domain::MediaItem>> GetMediaItemsByLibraryPath(const std::string& user_id,
                                                                                 const std::string& library_path,
                                                                                 bool include_deleted) override {
    return op_->Store->GetMediaItemsByLibraryPath(user_id, library_path, include_deleted);
  }
  util::Result<uint64_t> GetLibraryVideoCountByPath(const std::string& user_id,
                                                    std::string_view library_path) override {
    return op_->Store->GetLibraryVideoCountByPath(user_id, library_path);
  }
  util::Result<std::vector<media::domain::MediaItem>> BuildMediaItemsForPathWithContext(
      const util::Context& ctx, const scan::KeptFile& file) override {
    return op_->BuildMediaItemsForFoundFileWithContext(ctx, scan::FoundFileOf(file));
  }
  // The vector is handed on by reference, so what the operator changes in the items is seen by the
  // caller.
  util::Status CreateMediaBatch(std::vector<media::domain::MediaItem>& items) override {
    return op_->CreateMediaBatch(items);
  }
  util::Result<media::domain::MediaItem> RefreshMediaFileFacts(const util::Context& ctx,
                                                               const media::domain::MediaItem& row) override {
    return op_->RefreshMediaFileFactsWithContext(ctx, row);
  }
  util::Status RecordMediaFileModTimes(const std::vector<std::pair<uint64_t, util::SysTime>>& times) override {
    return op_->RecordMediaFileModTimes(times);
  }
  util::Status RecordMediaFileIdentities(const std::vector<media::domain::MediaItem>& items) override {
    // identities_ is built from the pool alone and knows no user, so the operator's is passed with
    // each call.
    return identities_.Record(op_->UserID, items);
  }
  util::Result<std::vector<media::domain::MediaItem>> FindMediaByFileInodes(
      const std::vector<int64_t>& inodes) override {
    return identities_.ListByInodes(op_->UserID, inodes);
  }
  util::Result<std::optional<media::domain::MediaItem>> MoveMediaFile(
      const util::Context& ctx, const media::domain::MediaItem& row, const std::string& path, int64_t device,
      int64_t inode, const media::domain::MediaItem* rebuilt) override {
    // A rebuilt item is handed over as the new match, and that move takes the context. With a null
    // one the row is moved without the context, so a cancellation is not passed on to that branch.
    if (rebuilt) return media::command::MoveMediaFileWithNewMatch(*op_, ctx, row, path, device, inode, *rebuilt);
    return op_->MoveMediaFile(row, path, device, inode);
  }
  util::Result<std::set<uint64_t>> FoldReplacedFiles(
      const std::vector<std::pair<media::domain::MediaItem, uint64_t>>& replaced) override {
    return media::command::FoldReplacedMediaFiles(*op_, replaced);
  }
  util::Result<int64_t> HoldGoneMediaItems(const std::vector<media::domain::MediaItem>& items) override {
    return op_->HoldGoneMediaItems(items);
  }
  util::Status ShowReturnedMediaItems(const std::vector<media::domain::MediaItem>& items) override {
    return op_->ShowReturnedMediaItems(items);
  }
  util::Result<std::vector<media::domain::MediaItem>> ListHeldMediaItemsDue(const std::string& library_path,
                                                                            std::chrono::seconds hold) override {
    return op_->Store->ListHeldMediaFilesDue(op_->UserID, library_path, hold);
  }
  util::Result<int64_t> PurgeHeldMediaItems(const std::vector<media::domain::MediaItem>& items,
                                            std::chrono::seconds hold) override {
    return op_->PurgeHeldMediaItems(items, hold);
  }
  // A refresh cut short by an error answers the error.
  util::Result<int64_t> RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                     const std::string& library_path) override;
  // Lets the library side sort failures by kind; the runner asks it to tell an unreachable
  // database from other reasons for a failed status write.
  media::command::FailureKind FailureKindOf(const util::Error& error) const override {
    return media::command::FailureKindOf(error);
  }

 private:
  std::shared_ptr<media::command::MediaOperator> op_;
  media::store::FileIdentities identities_;
};

}  // namespace medialib
