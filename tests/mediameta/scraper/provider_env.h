/*
 * Sets up a provider whose requests go to its own fake TMDB and whose cache starts empty.
 */
#pragma once

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "mediameta/provider.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "util/config.h"

namespace mediameta {

// A provider on a fresh fake TMDB with its response cache in a temporary folder.
class ProviderEnv {
 public:
  // A short timeout lets a test run into the deadline quickly.
  explicit ProviderEnv(int timeout_ms = 5000) {
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", dir.path().c_str(), 1);
    util::Config config = util::GetDefaultConfig();
    config.TMDB.APIKey = testsupport::FakeTMDB::kAPIKey;
    config.TMDB.Language = "zh-CN";
    config.TMDB.BaseURL = fake.BaseURL();
    config.TMDB.TimeoutMS = timeout_ms;
    auto made = NewProvider(config);
    // A failed build leaves the provider null.
    if (made) provider = *made;
  }

  testsupport::FakeTMDB fake;
  testsupport::TempDir dir;
  std::shared_ptr<Provider> provider;
};

// Zero seconds stands for an unknown duration.
inline mediaprobe::model::MediaInfo Probe(int64_t seconds) { return {.CanPlay = true, .DurationSecond = seconds}; }

}  // namespace mediameta
