/*
 * Turns the operator's batched count into a Result: an error in Status drops whatever Count holds,
 * so a caller sees a number just for a refresh without an error.
 */
#include "medialib/operator_catalogue.h"

namespace medialib {

util::Result<int64_t> OperatorCatalogue::RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                                      const std::string& library_path) {
  media::command::BatchedCount refreshed = op_->RefreshMediaLanguageByLibraryPathWithContext(ctx, library_path);
  if (!refreshed.Status) return util::Fail(refreshed.Status.error());
  return refreshed.Count;
}

}  // namespace medialib
