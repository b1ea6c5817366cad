#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/metadata_cache.h"
#include "mediameta/tmdb/pending_result.h"

namespace mediameta::tmdb {

template <typename T>
using Loader = std::function<util::Result<T>()>;

// Runs the loader on a background thread and waits for it or for `ctx`; a
// loader left behind runs on to its end and its result is dropped.
template <typename T>
util::Result<T> waitLoaderWithContext(const util::Context& ctx, Loader<T> loader) {
  if (auto err = ctx.Err()) return util::Fail(*err);
  auto slot = std::make_shared<PendingResult<util::Result<T>>>();
  std::thread([slot, loader = std::move(loader)] { slot->Set(loader()); }).detach();
  std::optional<util::Result<T>> result = slot->Wait(ctx);
  if (!result) return util::Fail(*ctx.Err());
  return std::move(*result);
}

inline void notifyCacheEvent(const CacheObserverFunc& observer, CacheEvent event, const char* type) {
  if (!observer) return;
  event.Type = type;
  observer(event);
}

// One cached request: the file of `key` when valid ("hit"), else one shared
// load per key on a background thread ("miss" to the observer of the call
// that started it) whose answer is written to the file. A bypassing call
// only runs its loader. A call stops waiting when its context ends.
template <typename T>
util::Result<T> loadPersistentCacheTyped(const fetchRequest& request, const std::shared_ptr<metadataCache>& cache,
                                         const std::string& key, Loader<T> loader, const CacheEvent& event) {
  if (auto err = request.Err()) return util::Fail(*err);
  if (!request.UseCache()) return waitLoaderWithContext<T>(request.Context(), std::move(loader));

  util::Result<std::optional<T>> stored = cache->readInto<T>(key, event);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const CacheObserverFunc& observer = request.CacheObserver();
  if (*stored) {
    notifyCacheEvent(observer, event, "hit");
    return std::move(**stored);
  }

  auto call = cache->group.Do(key, [cache, key, event, observer, loader = std::move(loader)]() -> cacheOutcome {
    util::Result<std::optional<T>> again = cache->readInto<T>(key, event);
    if (!again) return std::unexpected(std::move(again.error()));
    if (*again) return cachedCacheResult{std::move(**again), true};
    notifyCacheEvent(observer, event, "miss");
    util::Result<T> fetched = loader();
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    (void)cache->write(key, event, *fetched);  // an unwritable cache only costs a later request
    return cachedCacheResult{std::move(*fetched), false};
  });

  std::optional<cacheOutcome> outcome = call.result->Wait(request.Context());
  if (!outcome) return util::Fail(*request.Err());
  if (!*outcome) return std::unexpected((*outcome).error());
  const T* record = std::any_cast<T>(&(*outcome)->payload);
  if (record == nullptr) return util::Fail("invalid persistent cache result type");
  if ((*outcome)->hit) notifyCacheEvent(observer, event, "hit");
  return *record;
}

}  // namespace mediameta::tmdb
