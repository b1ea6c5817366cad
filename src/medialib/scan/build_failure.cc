#include "medialib/scan/build_failure.h"

#include "db/statement.h"
#include "http/client/client.h"
#include "medialib/scan/errors.h"

namespace medialib::scan {

std::optional<util::Error> PassEndingBuildError(const util::Context& ctx, const util::Error& error) {
  if (auto done = ctx.Check(); !done) return done.error();
  if (error.Is(util::kErrDeadlineExceeded)) return util::Error(kErrVideoMetadataTimeout);
  if (error.Is(http::client::kErrUnexpectedEOF)) return util::Error(kErrVideoMetadataFetchFailed);
  // A lost database is no fault of the file: the pass ends with it and
  // writes no scan memory, so the next pass builds the file.
  if (error.Is(db::kErrConnectionBroken)) return error;
  return std::nullopt;
}

}  // namespace medialib::scan
