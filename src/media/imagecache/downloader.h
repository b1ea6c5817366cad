#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "http/client/client.h"
#include "util/context.h"
#include "util/error.h"

namespace media::imagecache {

// Fetches one image into its cache file, retrying transient statuses, and
// answers its content type by its first bytes; a file that is not a JPEG,
// PNG or WebP image is refused and not kept.
class Downloader {
 public:
  explicit Downloader(http::client::Client client) : client_(std::move(client)) {}

  util::Result<std::string> Download(const util::Context& ctx, const std::string& url,
                                     const std::string& cache_path) const;

 private:
  struct Attempt {
    util::Result<std::string> content_type;
    std::optional<std::chrono::milliseconds> retry_after;  // set when retryable
  };
  Attempt DownloadOnce(const util::Context& ctx, const std::string& url, const std::string& cache_path,
                       int attempt) const;

  http::client::Client client_;
};

}  // namespace media::imagecache
