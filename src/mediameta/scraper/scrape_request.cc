/*
 * Adapts requests by copying: WithFilePath and WithContext change one part of a copy, so the
 * request they are called on stays as it was. The readers look in the context the copy holds, so a
 * new context has to carry the parse path and directory count itself.
 */
#include "mediameta/scraper/scrape_request.h"

#include "mediameta/metacontext/parse_path.h"

namespace mediameta::scraper {

scrapeRequest newScrapeRequest(const util::Context& ctx, const tmdb::FetchOptions& options) {
  return scrapeRequest(ctx, options);
}

scrapeRequest scrapeRequest::WithFilePath(std::string path) const {
  scrapeRequest copy = *this;
  copy.file_path_ = std::move(path);
  return copy;
}

scrapeRequest scrapeRequest::WithContext(util::Context ctx) const {
  scrapeRequest copy = *this;
  copy.ctx_ = std::move(ctx);
  return copy;
}

tmdb::FetchOptions scrapeRequest::TMDBOptionsWithCredits() const {
  // Built afresh on each call, so options_ does not gather a credits option each time.
  tmdb::FetchOptions options{tmdb::WithCredits()};
  options.insert(options.end(), options_.begin(), options_.end());
  return options;
}

std::optional<std::string> scrapeRequest::ParsePath() const { return metacontext::ParsePathFromContext(ctx_); }

// The fallback replaces only an absent parse path; an empty one that is present is returned.
std::string scrapeRequest::ParsePathValue(const std::string& fallback) const { return ParsePath().value_or(fallback); }

std::optional<metacontext::DirectoryVideoContext> scrapeRequest::DirectoryVideoContext() const {
  return metacontext::DirectoryVideoContextFromContext(ctx_);
}

metacontext::DirectoryVideoContext scrapeRequest::DirectoryVideoContextValue() const {
  return DirectoryVideoContext().value_or(metacontext::DirectoryVideoContext{});
}

}  // namespace mediameta::scraper
