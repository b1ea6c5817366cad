/*
 * Binds one user id and library id to the shared store and answers each load or save with a store
 * call under those two keys. No copy of what was loaded is kept, so a repeated load asks the store
 * again, and a store failure goes back to the caller as an error.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medialib/scan/library_record.h"
#include "medialib/store/store.h"

namespace medialib::runner {

// A library's record as the library store holds it, so that every instance
// on the database and every restart starts from the same mount points.
class StoredLibraryRecord : public scan::LibraryRecord {
 public:
  StoredLibraryRecord(std::shared_ptr<store::Store> store, std::string user_id, uint64_t library_id)
      : store_(std::move(store)), user_id_(std::move(user_id)), library_id_(library_id) {}

  util::Result<std::optional<std::vector<std::string>>> LoadMountPoints() override {
    return store_->GetLibraryMountPoints(user_id_, library_id_);
  }
  util::Status SaveMountPoints(const std::vector<std::string>& mount_points) override {
    return store_->SetLibraryMountPoints(user_id_, library_id_, mount_points);
  }
  util::Result<domain::RecordedMountIds> LoadMountIds() override {
    return store_->GetLibraryMountIds(user_id_, library_id_);
  }
  util::Status SaveMountIds(const domain::RecordedMountIds& ids) override {
    return store_->SetLibraryMountIds(user_id_, library_id_, ids);
  }
  util::Result<std::vector<std::string>> OtherLibraryPaths() override {
    auto libraries = store_->GetLibrariesByUserID(user_id_);
    if (!libraries) return util::Fail(libraries.error());
    std::vector<std::string> paths;
    for (const domain::MediaLibrary& library : *libraries) {
      // The library is told apart by its id, so another library at the same path is still listed.
      // For libraries 1 at "/a", 2 at "/a" and 3 without a path, library 1 gets just "/a".
      if (library.ID != library_id_ && !library.Path.empty()) paths.push_back(library.Path);
    }
    return paths;
  }

 private:
  std::shared_ptr<store::Store> store_;
  std::string user_id_;
  uint64_t library_id_;
};

}  // namespace medialib::runner
