#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "http/client/client.h"
#include "util/context.h"
#include "util/error.h"
#include "util/unique_fd.h"

namespace media::imagecache {

// A downloaded image: its content type by its first bytes, and its cache
// file, open for reading.
struct DownloadedImage {
  std::string content_type;
  util::UniqueFd file;
};

// Fetches one image into its cache file, retrying transient statuses; a
// file that is not a JPEG, PNG or WebP image is refused and not kept.
class Downloader {
 public:
  explicit Downloader(http::client::Client client) : client_(std::move(client)) {}

  util::Result<DownloadedImage> Download(const util::Context& ctx, const std::string& url,
                                         const std::string& cache_path) const;

 private:
  struct Attempt {
    util::Result<DownloadedImage> image;
    std::optional<std::chrono::milliseconds> retry_after;  // set when retryable
  };
  Attempt DownloadOnce(const util::Context& ctx, const std::string& url, const std::string& cache_path,
                       int attempt) const;

  http::client::Client client_;
};

}  // namespace media::imagecache
