/*
 * Turns an image URL into an open descriptor on a cached file. Get checks the URL and tries the
 * disk first; on a miss it joins a single flight keyed by the file's path, whose function looks at
 * the disk again and then hands a job to the worker pool. The worker's answer comes back through a
 * one-slot queue, and each caller that waited on the flight receives its own duplicate of the
 * shared descriptor. The flight holds the shared State, so it can outlive the Service that started
 * it.
 */
#include "media/imagecache/service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <semaphore>

#include "media/imagecache/downloader.h"
#include "media/imagecache/errors.h"
#include "media/imagecache/image_type.h"
#include "media/imagecache/image_url.h"
#include "mediameta/tmdb/single_flight.h"
#include "runtime/taskpool/worker_pool.h"
#include "util/bounded_cache_dir.h"
#include "util/bounded_queue.h"
#include "util/slashpath.h"
#include "util/userpath.h"

namespace media::imagecache {
namespace {
namespace service_cc {

constexpr int kWorkers = 8;
constexpr int kWaitingSubmitters = 8;
constexpr std::chrono::milliseconds kClientTimeout{120'000};
constexpr std::chrono::milliseconds kSubmitBackoff{50};

struct DownloadResult {
  util::Result<DownloadedImage> image;
};

struct DownloadJob {
  util::Context ctx;
  std::string url;
  std::string cache_path;
  std::shared_ptr<util::BoundedQueue<DownloadResult>> result;
};

// The cached file, open; nothing when it does not exist or is no image.
util::Result<std::optional<CachedImage>> OpenCached(const std::string& path) {
  // With O_NOFOLLOW a symbolic link at this path makes the open fail, which is reported as an
  // error and not as a miss.
  util::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    return util::Fail(std::string("open cached image: ") + std::strerror(errno));
  }
  char head[kImageHeadBytes];
  // pread leaves the file offset at 0, so whoever gets the descriptor still reads from the first
  // byte. A file shorter than the buffer gives a smaller n, and only those n bytes are examined.
  ssize_t n = ::pread(file.get(), head, sizeof(head), 0);
  if (n < 0) return util::Fail(std::string("read cached image: ") + std::strerror(errno));
  std::optional<std::string> type = SniffImageType(std::string_view(head, static_cast<size_t>(n)));
  if (!type) return std::nullopt;  // kept by an earlier version; fetched again
  return CachedImage{path, std::move(*type), std::move(file)};
}

}  // namespace service_cc
}  // namespace

struct Service::State {
  State(http::client::Client client, std::string dir, std::chrono::milliseconds wait, uint64_t max_bytes)
      : cache_dir(std::move(dir)),
        bound(cache_dir, max_bytes),
        origin(ConfiguredImageOrigin()),
        queue_wait(wait),
        downloader(std::move(client)),
        download_pool(service_cc::kWorkers,
                      [this](std::any job) { RunDownloadJob(std::any_cast<service_cc::DownloadJob&>(job)); }, {}) {}

  // Runs on a pool worker. The queue has room for one result and each job pushes one, so the push
  // does not wait for the reader. The slot is given back only after the download, which keeps
  // running jobs counted against the limit.
  void RunDownloadJob(const service_cc::DownloadJob& job) {
    job.result->Push(service_cc::DownloadResult{downloader.Download(job.ctx, job.url, job.cache_path)});
    slots.release();
  }

  // Running and waiting jobs together take at most kWorkers + kWaitingSubmitters slots.
  util::Status Submit(const service_cc::DownloadJob& job) {
    // Does not block: with 8 running and 8 waiting jobs all 16 slots are taken, and the next
    // caller gets the overload error that SubmitWithRetry looks for.
    if (!slots.try_acquire()) return util::Fail(runtime::taskpool::kErrPoolOverload);
    if (auto accepted = download_pool.Invoke(job); !accepted) {
      // A refused job never reaches RunDownloadJob, so its slot has to be returned here or it
      // would be lost for good.
      slots.release();
      return accepted;
    }
    return util::Ok();
  }

  // Retries overload only; any other error returns at once. The pauses grow by 50 ms each time
  // (50, 100, 150), so a 120 s limit is used up after about 69 tries. The deadline is checked
  // after the pause, so even a zero queue_wait makes one attempt.
  util::Status SubmitWithRetry(const service_cc::DownloadJob& job) {
    const auto deadline = util::Context::Clock::now() + queue_wait;
    for (int k = 1;; ++k) {
      auto submitted = Submit(job);
      if (submitted || !submitted.error().Is(runtime::taskpool::kErrPoolOverload)) return submitted;
      if (job.ctx.WaitFor(k * service_cc::kSubmitBackoff)) return util::Fail(*job.ctx.Err());
      if (util::Context::Clock::now() >= deadline) return util::Fail(kErrImageDownloadQueueBusy);
    }
  }

  // Blocks the calling thread until a worker has pushed its result. The queue is held by
  // shared_ptr because the job is copied on its way into the pool, and all copies must lead to the
  // same queue.
  util::Result<DownloadedImage> DownloadWithPool(const util::Context& ctx, const ImageURL& url,
                                                 const std::string& path) {
    service_cc::DownloadJob job{ctx, url.fetch_url, path,
                                std::make_shared<util::BoundedQueue<service_cc::DownloadResult>>(1)};
    if (auto submitted = SubmitWithRetry(job); !submitted) return util::Fail(submitted.error());
    return std::move(job.result->Pop()->image);
  }

  const std::string cache_dir;
  util::BoundedCacheDir bound;
  const ImageOrigin origin;
  const std::chrono::milliseconds queue_wait;
  Downloader downloader;
  std::counting_semaphore<> slots{service_cc::kWorkers + service_cc::kWaitingSubmitters};
  mediameta::tmdb::SingleFlight<util::Result<std::shared_ptr<const CachedImage>>> download_group;
  runtime::taskpool::WorkerPool download_pool;  // last: its workers use the fields above
};

std::unique_ptr<Service> Service::NewService() {
  return NewServiceWithClient(
      http::client::Client(service_cc::kClientTimeout), util::JoinCacheDir({"media-images"}), kQueueWait,
      util::BoundedCacheDir::MaxBytesFromEnv("ZEQ_MOVIE_IMAGE_CACHE_MAX_BYTES", kDefaultMaxBytes));
}

std::unique_ptr<Service> Service::NewServiceWithClient(http::client::Client client, std::string cache_dir,
                                                       std::chrono::milliseconds queue_wait, uint64_t max_bytes) {
  return std::unique_ptr<Service>(
      new Service(std::make_shared<State>(std::move(client), std::move(cache_dir), queue_wait, max_bytes)));
}

Service::~Service() = default;

util::Result<CachedImage> Service::Get(const util::Context& ctx, std::string_view raw_url) const {
  auto url = ValidateImageURL(raw_url, state_->origin);
  if (!url) return util::Fail(url.error());
  const std::string name = CacheFileName(url->fetch_url);
  const std::string path = util::JoinPath({state_->cache_dir, name});
  auto cached = service_cc::OpenCached(path);
  if (!cached) return util::Fail(cached.error());
  if (*cached) {
    state_->bound.Used(name);
    return std::move(**cached);
  }

  // The downloaded file comes back open, so that making room in the cache,
  // for it or for another download, cannot remove it before its callers
  // hold it.
  using Opened = util::Result<std::shared_ptr<const CachedImage>>;
  // Everything is captured by value, because a caller whose context ends leaves while the flight
  // is still using these.
  auto call = state_->download_group.Do(path, [state = state_, url = *url, path, name]() -> Opened {
    // Another flight may have stored the file between the caller's miss and this point; looking
    // again avoids a second download.
    auto again = service_cc::OpenCached(path);
    if (!again) return util::Fail(again.error());
    if (*again) return std::make_shared<const CachedImage>(std::move(**again));
    // The download serves all callers that joined, so it must not end with the context of the one
    // that started it.
    auto downloaded = state->DownloadWithPool(util::Context::Background(), url, path);
    if (!downloaded) return util::Fail(downloaded.error());
    state->bound.Added(name);
    return std::make_shared<const CachedImage>(
        CachedImage{path, std::move(downloaded->content_type), std::move(downloaded->file)});
  });
  // Three layers are unwrapped: an empty wait means ctx ended, then comes the download's own
  // error, then the shared image.
  auto outcome = call.result->Wait(ctx);
  if (!outcome) return util::Fail(*ctx.Err());
  if (!*outcome) return util::Fail(outcome->error());
  const CachedImage& shared = ***outcome;
  // The shared image keeps its descriptor for the other callers, so each takes a duplicate that it
  // can close on its own.
  util::UniqueFd own(::fcntl(shared.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!own) return util::Fail(std::string("duplicate cached image descriptor: ") + std::strerror(errno));
  return CachedImage{shared.path, shared.content_type, std::move(own)};
}

}  // namespace media::imagecache
