/*
 * Answers the library folder and disk point lookups straight from the store, read anew on each
 * call; a store error is passed on without added context, so callers can match it.
 */
#include "medialib/app/library_path_lookup.h"

namespace medialib::app {

util::Result<std::string> StoreLibraryPathLookup::GetLibraryPathByIDAndUserID(uint64_t library_id,
                                                                              const std::string& user_id) {
  auto library = store_->GetLibraryByIDAndUserID(library_id, user_id);
  if (!library) return util::Fail(library.error());
  return library->Path;
}

util::Result<std::vector<std::string>> StoreLibraryPathLookup::OtherDiskPoints(const std::string& user_id) {
  return store_->GetOtherDiskPoints(user_id);
}

}  // namespace medialib::app
