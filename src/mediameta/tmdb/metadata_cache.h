#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/single_flight.h"
#include "util/bounded_cache_dir.h"
#include "util/error.h"
#include "util/json.h"

namespace mediameta::tmdb {

// The outcome of a shared load; `hit` when the file served it. The
// constructor keeps the result from being built out of any single value
// (std::any takes anything), which std::expected's constraints would chase.
struct cachedCacheResult {
  cachedCacheResult(std::any payload, bool hit) : payload(std::move(payload)), hit(hit) {}
  std::any payload;
  bool hit = false;
};
using cacheOutcome = util::Result<cachedCacheResult>;

// Paces the warnings about failed cache writes: the first failure is
// reported, then at most one a minute, each with the failures since the last.
class writeFailurePacer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kInterval{1};

  explicit writeFailurePacer(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Counts one failure. When a warning is due: the failures it reports, this
  // one included; otherwise nothing.
  std::optional<int64_t> Count();

 private:
  std::mutex mu_;
  const Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  int64_t unreported_ = 0;
};

// The persistent response cache: one JSON envelope per request key in one
// directory, file named by the key's SHA-256, plus the loads in flight.
struct metadataCache {
  std::string rootDir;
  SingleFlight<cacheOutcome> group;
  mutable writeFailurePacer writeWarnings;
  // Holds the directory within its size; none leaves it unbounded.
  std::shared_ptr<util::BoundedCacheDir> bound;

  // rootDir + "/" + hex SHA-256 of the key + ".json".
  std::string cachePath(std::string_view key) const;

  // The record of a valid file; nothing when there is none. A file that is
  // not valid JSON, belongs to another request (any identity field of
  // `identity` differs) or does not decode is removed and counts as none.
  template <typename T>
  util::Result<std::optional<T>> readInto(std::string_view key, const CacheEvent& identity) const {
    util::Result<std::optional<util::Json>> payload = readPayload(key, identity);
    if (!payload) return std::unexpected(std::move(payload.error()));
    if (!*payload) return std::optional<T>();
    try {
      return std::optional<T>((*payload)->template get<T>());
    } catch (const std::exception&) {
      removeFile(key);
      return std::optional<T>();
    }
  }

  // Writes the envelope through a temporary file and a rename. A failed
  // write removes its temporary file and is warned of as writeWarnings allows.
  template <typename T>
  util::Status write(std::string_view key, const CacheEvent& identity, const T& record) const {
    return writePayload(key, identity, util::Json(record));
  }

  // Removes the directory and forgets the loads in flight.
  void reset();

 private:
  util::Result<std::optional<util::Json>> readPayload(std::string_view key, const CacheEvent& identity) const;
  util::Status writePayload(std::string_view key, const CacheEvent& identity, util::Json payload) const;
  void removeFile(std::string_view key) const;
  std::string fileName(std::string_view key) const;
};

// The cache in $ZEQ_MOVIE_TMDB_CACHE_DIR/tmdb-metadata, or in the storage
// cache's tmdb-metadata; the directory is created, a failure ignored. It
// holds at most $ZEQ_MOVIE_TMDB_CACHE_MAX_BYTES (kDefaultCacheMaxBytes when unset).
inline constexpr uint64_t kDefaultCacheMaxBytes = uint64_t{256} << 20;
std::shared_ptr<metadataCache> newMetadataCache();

// Request keys: the resource and its key parts joined with "|".
std::string cacheKey(std::initializer_list<std::string_view> parts);

}  // namespace mediameta::tmdb
