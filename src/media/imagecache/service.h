#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "http/client/client.h"
#include "util/context.h"
#include "util/error.h"
#include "util/unique_fd.h"

namespace media::imagecache {

// A cached image, open: the descriptor reads the file even once the cache
// has removed it.
struct CachedImage {
  std::string path;
  std::string content_type;  // by the file's first bytes
  util::UniqueFd file;
};

// The process-wide poster cache: one file per TMDB image URL, downloaded once
// for all concurrent callers by a bounded pool of workers, the folder held
// within a size by removing the least recently used files. Safe for any thread.
class Service {
 public:
  // How long a submission keeps retrying while the pool is full.
  static constexpr std::chrono::milliseconds kQueueWait{120'000};
  static constexpr uint64_t kDefaultMaxBytes = uint64_t{1} << 30;

  // Caches under "media-images" of the cache root, with a 120 s client, at
  // most $ZEQ_MOVIE_IMAGE_CACHE_MAX_BYTES (kDefaultMaxBytes when unset).
  static std::unique_ptr<Service> NewService();
  static std::unique_ptr<Service> NewServiceWithClient(http::client::Client client, std::string cache_dir,
                                                       std::chrono::milliseconds queue_wait = kQueueWait,
                                                       uint64_t max_bytes = kDefaultMaxBytes);
  ~Service();

  // The cache file of the URL, opened, downloading it when missing. Errors: one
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
