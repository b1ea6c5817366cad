#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "http/client/client.h"
#include "util/context.h"
#include "util/error.h"

namespace media::imagecache {

struct CachedImage {
  std::string path;
  std::string content_type;
};

// The process-wide poster cache: one file per TMDB image URL, downloaded once
// for all concurrent callers by a bounded pool of workers. Safe for any thread.
class Service {
 public:
  // How long a submission keeps retrying while the pool is full.
  static constexpr std::chrono::milliseconds kQueueWait{120'000};

  // Caches under "media-images" of the cache root, with a 120 s client.
  static std::unique_ptr<Service> NewService();
  static std::unique_ptr<Service> NewServiceWithClient(http::client::Client client, std::string cache_dir,
                                                       std::chrono::milliseconds queue_wait = kQueueWait);
  ~Service();

  // The cache file of the URL, downloading it when missing. Errors: one
  // carrying kErrInvalidImageURL for a refused URL, kErrImageDownloadQueueBusy
  // when no worker freed in time, the context's error when `ctx` ends first
  // (the download goes on), else the download or file error.
  util::Result<CachedImage> Get(const util::Context& ctx, std::string_view raw_url) const;

 private:
  struct State;
  explicit Service(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace media::imagecache
