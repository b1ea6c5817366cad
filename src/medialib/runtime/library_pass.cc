#include "medialib/runtime/library_pass.h"

#include "medialib/domain/errors.h"
#include "util/context.h"

namespace medialib::runner {

util::Status LibraryPass::CheckWritable() {
  auto wanted = lock_->Wanted();
  if (!wanted) return util::FailWrap("library pass", wanted.error());
  if (*wanted) return util::Fail(util::Error("library pass yielded to a deletion of the library", util::kErrCanceled));
  auto library = store_->GetLibraryByIDAndUserID(library_id_, user_id_);
  if (!library) return util::Fail(library.error());
  if (library->Disabled) return util::Fail(domain::kErrLibraryDisabled);
  return util::Ok();
}

}  // namespace medialib::runner
