/*
 * Answers the library tools by resolving the caller's library manager from rc.UserID and reading
 * through its query service. Errors from either step are returned unchanged.
 */
#include "mcpserver/business/library_tools.h"

#include "mcpserver/business/catalogue_id.h"
#include "medialib/domain/errors.h"
#include "medialib/user_media_library_manager.h"

namespace mcpserver::business {

util::Result<std::vector<medialib::domain::MediaLibrary>> LibraryTools::ListLibraries(const RequestContext& rc,
                                                                                      const EmptyInput&) const {
  auto manager = medialib::GetUserMediaLibraryManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  return (*manager)->QuerierService()->GetLibraries();
}

util::Result<LibraryItemsOutput> LibraryTools::GetLibraryItems(const RequestContext& rc,
                                                               const LibraryItemsInput& in) const {
  // Checked before the manager is resolved, so a missing id costs no lookup.
  if (in.LibraryID == 0) return util::Fail("libraryId is required");
  auto manager = medialib::GetUserMediaLibraryManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // The largest stored id is 9223372036854775807; one more, which still fits uint64_t, ends here
  // as an unknown library.
  if (BeyondStoredIDs(in.LibraryID)) return util::Fail(medialib::domain::kErrLibraryNotFound);
  auto items = (*manager)->QuerierService()->GetLibraryItems(in.LibraryID);
  if (!items) return util::Fail(items.error());
  return LibraryItemsOutput{in.LibraryID, mapMediaItemOutputs(*items)};
}

}  // namespace mcpserver::business
