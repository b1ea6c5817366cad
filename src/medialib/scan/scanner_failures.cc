#include <algorithm>

#include "medialib/scan/errors.h"
#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/scanner_pass.h"
#include "mediameta/tmdb/refusal_tally.h"

namespace medialib::scan {

void MediaLibraryScanner::DropFailuresOfStoredFiles(const Pass& pass) {
  // A row made after the failure was stored by a build that succeeded; the
  // record of a changed file whose row keeps its old facts stays.
  failures_.RemoveIf([&](const MetaFailureRecord& record) {
    auto rows = pass.rows_by_path.find(record.Path);
    return rows != pass.rows_by_path.end() &&
           std::ranges::any_of(
               rows->second, [&](const media::domain::MediaItem* row) { return row->CreatedAt > record.LastFailedAt; });
  });
}

util::Status MediaLibraryScanner::CheckRefusedAlike(const Pass& pass) const {
  if (pass.answer_failures.empty()) return util::Ok();
  std::optional<util::Error> refused = mediameta::tmdb::ProcessRefusals().RefusedAlike();
  if (!refused) return util::Ok();
  return util::Fail(util::Error::Wrap(kErrVideoMetadataFetchFailed, *refused));
}

void MediaLibraryScanner::ForgetAnswerFailures(const Pass& pass) {
  for (const std::string& path : pass.answer_failures) failures_.Remove(path);
}

}  // namespace medialib::scan
