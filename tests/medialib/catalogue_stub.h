#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/command/operator.h"
#include "media/store/store.h"
#include "medialib/scan/library_catalogue.h"

namespace medialib::testing {

// A catalogue writer over the real store that records its batches. Builds
// go to the test's function, else to the real operator; batches and
// deletions go to the operator when there is one, else straight to the
// store.
class StubCatalogue : public scan::LibraryCatalogue {
 public:
  using BuildFunc = std::function<util::Result<std::vector<media::domain::MediaItem>>(const util::Context&,
                                                                                     const std::string&)>;
  using RefreshFunc = std::function<util::Result<int64_t>(const util::Context&, const std::string&)>;

  explicit StubCatalogue(std::shared_ptr<db::Pool> pool) : store_(std::move(pool)) {}

  // The store under the stub, for the test's own reads and writes.
  media::store::Store& store() { return store_; }

  util::Result<media::store::DirectoryStats> GetDirectoryDatabaseStats(const std::string& user_id,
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
      const util::Context& ctx, const std::string& path) override {
    if (build) return build(ctx, path);
    return op->BuildMediaItemsForPathWithContext(ctx, path);
  }
  util::Status CreateMediaBatch(std::vector<media::domain::MediaItem>& items) override {
    std::lock_guard lock(mu);
    auto stored = op ? op->CreateMediaBatch(items) : store_.CreateMediaBatch(items);
    batches.push_back(items);
    return stored;
  }
  util::Result<int64_t> HardDeleteMissingMediaItems(const std::vector<media::domain::MediaItem>& items) override {
    if (op) return op->HardDeleteMissingMediaItems(items);
    if (items.empty()) return 0;
    std::vector<uint64_t> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    if (auto deleted = store_.HardDeleteMediaRecordsByIDs(items.front().UserID, ids); !deleted) {
      return util::Fail(deleted.error());
    }
    return static_cast<int64_t>(ids.size());
  }
  util::Result<int64_t> RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                    const std::string& path) override {
    return refresh ? refresh(ctx, path) : util::Result<int64_t>(0);
  }
  media::command::FailureKind FailureKindOf(const util::Error& error) const override {
    return media::command::FailureKindOf(error);
  }

  std::shared_ptr<media::command::MediaOperator> op;
  BuildFunc build;
  RefreshFunc refresh;
  std::mutex mu;
  std::vector<std::vector<media::domain::MediaItem>> batches;

 private:
  media::store::Store store_;
};

}  // namespace medialib::testing
