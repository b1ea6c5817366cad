#pragma once

#include <optional>
#include <string>

#include "mediameta/metacontext/directory_video.h"
#include "mediameta/tmdb/fetch_option.h"
#include "util/context.h"

namespace mediameta::scraper {

// One scrape call: its context (during a file's search, the one with the
// file's deadline), its TMDB options in the caller's order and the real
// path of the file, with the readers of the context's values.
class scrapeRequest {
 public:
  scrapeRequest() : ctx_(util::Context::Background()) {}
  scrapeRequest(util::Context ctx, tmdb::FetchOptions options) : ctx_(std::move(ctx)), options_(std::move(options)) {}

  scrapeRequest WithFilePath(std::string path) const;
  // A copy on `ctx` with the same options and file path.
  scrapeRequest WithContext(util::Context ctx) const;

  const util::Context& Context() const { return ctx_; }
  const std::string& FilePath() const { return file_path_; }
  tmdb::FetchOptions TMDBOptions() const { return options_; }
  // WithCredits first, then the options.
  tmdb::FetchOptions TMDBOptionsWithCredits() const;

  std::optional<std::string> ParsePath() const;
  std::string ParsePathValue(const std::string& fallback) const;
  std::optional<metacontext::DirectoryVideoContext> DirectoryVideoContext() const;
  // A zero record when the context carries no count.
  metacontext::DirectoryVideoContext DirectoryVideoContextValue() const;

 private:
  util::Context ctx_;
  tmdb::FetchOptions options_;
  std::string file_path_;
};

// A request on `ctx` with a copy of `options` and no file path.
scrapeRequest newScrapeRequest(const util::Context& ctx, const tmdb::FetchOptions& options);

}  // namespace mediameta::scraper
