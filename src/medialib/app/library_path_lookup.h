#pragma once

#include <memory>

#include "media/domain/library_lookup.h"
#include "media/domain/other_disks.h"
#include "medialib/store/store.h"

namespace medialib::app {

// The catalogue's lookups of a library folder and of the points where
// another disk is mounted, read from the library table; one for the whole
// process, handed to the "media" factory at start-up.
class StoreLibraryPathLookup : public media::domain::LibraryPathLookup, public media::domain::OtherDisks {
 public:
  explicit StoreLibraryPathLookup(std::shared_ptr<store::Store> store) : store_(std::move(store)) {}

  // kErrLibraryNotFound itself for an id that is not one of the user's.
  util::Result<std::string> GetLibraryPathByIDAndUserID(uint64_t library_id, const std::string& user_id) override;
  // As the libraries' last passes found them.
  util::Result<std::vector<std::string>> OtherDiskPoints(const std::string& user_id) override;

 private:
  std::shared_ptr<store::Store> store_;
};

}  // namespace medialib::app
