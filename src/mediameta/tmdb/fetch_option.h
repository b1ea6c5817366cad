#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/context.h"
#include "util/error.h"

namespace mediameta::tmdb {

// A "hit" or "miss" of the response cache, with the identity of the resource.
struct CacheEvent {
  std::string Type;
  std::string Resource;
  std::string Language;
  std::string TMDBID;
  int SeasonNumber = 0;
  int EpisodeNumber = 0;
  std::string Query;
  int Year = 0;
};

using CacheObserverFunc = std::function<void(const CacheEvent&)>;

// The per-call settings that MetadataFetchOption values edit.
struct metadataFetchOptions {
  bool withCredits = false;
  bool useCache = true;
  int searchCandidateLimit = 0;
  CacheObserverFunc onCacheHit;
  std::string language;
};

using MetadataFetchOption = std::function<void(metadataFetchOptions&)>;
using FetchOptions = std::vector<MetadataFetchOption>;

MetadataFetchOption WithCredits();
MetadataFetchOption WithoutCache();
// No change for n <= 0.
MetadataFetchOption WithSearchCandidateLimit(int n);
// Chained behind an observer set before; an empty observer changes nothing.
MetadataFetchOption WithCacheObserver(CacheObserverFunc observer);
// The trimmed language; a blank one changes nothing.
MetadataFetchOption WithLanguage(std::string_view language);

// One public call of the TMDB client: its context and resolved options.
struct fetchRequest {
  util::Context ctx;
  metadataFetchOptions options;

  const util::Context& Context() const { return ctx; }
  std::optional<util::Error> Err() const { return ctx.Err(); }
  // The option language trimmed, else `fallback` trimmed.
  std::string Language(std::string_view fallback) const;
  int SearchCandidateLimit(int def) const {
    return options.searchCandidateLimit > 0 ? options.searchCandidateLimit : def;
  }
  bool UseCache() const { return options.useCache; }
  bool WithCredits() const { return options.withCredits; }
  const CacheObserverFunc& CacheObserver() const { return options.onCacheHit; }
};

// The defaults, then each option in order.
fetchRequest newFetchRequest(const util::Context& ctx, const FetchOptions& options);

}  // namespace mediameta::tmdb
