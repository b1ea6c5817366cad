#pragma once

#include <memory>

#include "media/domain/library_lookup.h"
#include "medialib/store/store.h"

namespace medialib::app {

// The catalogue's lookup of a library folder, read from the library table;
// one for the whole process, handed to the "media" factory at start-up.
class StoreLibraryPathLookup : public media::domain::LibraryPathLookup {
 public:
  explicit StoreLibraryPathLookup(std::shared_ptr<store::Store> store) : store_(std::move(store)) {}

  // kErrLibraryNotFound itself for an id that is not one of the user's.
  util::Result<std::string> GetLibraryPathByIDAndUserID(uint64_t library_id, const std::string& user_id) override;

 private:
  std::shared_ptr<store::Store> store_;
};

}  // namespace medialib::app
