/*
 * Turns per-call options into one fetchRequest: each With function returns a closure that edits
 * metadataFetchOptions, and newFetchRequest applies them in list order, so a later language or
 * limit replaces an earlier one.
 */
#include "mediameta/tmdb/fetch_option.h"

#include "util/text.h"

namespace mediameta::tmdb {

MetadataFetchOption WithCredits() {
  return [](metadataFetchOptions& o) { o.withCredits = true; };
}

MetadataFetchOption WithoutCache() {
  return [](metadataFetchOptions& o) { o.useCache = false; };
}

MetadataFetchOption WithSearchCandidateLimit(int n) {
  return [n](metadataFetchOptions& o) {
    if (n > 0) o.searchCandidateLimit = n;
  };
}

MetadataFetchOption WithCacheObserver(CacheObserverFunc observer) {
  return [observer = std::move(observer)](metadataFetchOptions& o) {
    if (!observer) return;
    if (!o.onCacheHit) {
      o.onCacheHit = observer;
      return;
    }
    // The earlier observer is moved into the closure before the assignment replaces it. Adding A,
    // B and C in turn calls A, then B, then C for each event.
    o.onCacheHit = [first = std::move(o.onCacheHit), observer](const CacheEvent& event) {
      first(event);
      observer(event);
    };
  };
}

MetadataFetchOption WithLanguage(std::string_view language) {
  return [language = std::string(util::TrimSpace(language))](metadataFetchOptions& o) {
    if (!language.empty()) o.language = language;
  };
}

std::string fetchRequest::Language(std::string_view fallback) const {
  std::string_view own = util::TrimSpace(options.language);
  return std::string(own.empty() ? util::TrimSpace(fallback) : own);
}

fetchRequest newFetchRequest(const util::Context& ctx, const FetchOptions& options) {
  fetchRequest request{ctx, {}};
  for (const MetadataFetchOption& option : options) {
    // Calling an empty std::function would throw, so empty options are skipped.
    if (option) option(request.options);
  }
  return request;
}

}  // namespace mediameta::tmdb
