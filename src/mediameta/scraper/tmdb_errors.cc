/*
 * Recognises TMDB's not-found answers by searching the lower-cased error message, with the detail
 * checks also requiring the text of the fetch that failed.
 */
#include "mediameta/scraper/tmdb_errors.h"

#include <string>

#include "mediameta/tmdb/service_fault.h"
#include "util/text.h"

namespace mediameta::scraper {
namespace {
namespace tmdb_errors_cc {

bool isMissingDetail(const util::Error* error, std::string_view wrapping) {
  if (error == nullptr) return false;
  // The message is lowered before the search, so `wrapping` must be given in lower case.
  return util::ToLower(error->message()).find(wrapping) != std::string::npos && isTMDBRequestNotFoundError(error);
}

}  // namespace tmdb_errors_cc
}  // namespace

bool isTMDBRequestNotFoundError(const util::Error* error) {
  // Faults are ruled out before the text is read, so one whose message happens to hold all three
  // markers is still not taken for a missing entry.
  if (error == nullptr || tmdb::IsServiceFault(*error) || tmdb::IsAnswerFault(*error)) return false;
  std::string text = util::ToLower(error->message());
  return text.find("tmdb ") != std::string::npos && text.find("code: 34") != std::string::npos &&
         text.find("success: false") != std::string::npos;
}

bool isMissingTVEpisodeDetailError(const util::Error* error) {
  return tmdb_errors_cc::isMissingDetail(error, "tmdb tv episode get detail failed");
}

bool isMissingTVSeasonDetailError(const util::Error* error) {
  return tmdb_errors_cc::isMissingDetail(error, "tmdb tv season get detail failed");
}

}  // namespace mediameta::scraper
