/*
 * Gives a test a fake TMDB, a temporary cache folder and a client joined to both, and a shorthand
 * for requests on a background context.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "mediameta/tmdb/client.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"

namespace mediameta::tmdb {

// A client on a fresh fake TMDB with its cache in a temporary folder.
class TMDBEnv {
 public:
  explicit TMDBEnv(std::chrono::milliseconds timeout = std::chrono::seconds(5), std::string base_suffix = "") {
    // The variable belongs to the whole process, so each new TMDBEnv redirects it, before making
    // its client.
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", dir.path().c_str(), 1);
    auto made = NewClientWithConfig(testsupport::FakeTMDB::kAPIKey, "zh-CN", fake.BaseURL() + base_suffix, timeout);
    EXPECT_TRUE(made.has_value());
    if (made) client = *made;
  }

  std::string CacheDir() const { return dir.path() + "/tmdb-metadata"; }

  // Members are destroyed in reverse order, so the client goes before the folder and the server.
  testsupport::FakeTMDB fake;
  testsupport::TempDir dir;
  Client client;
};

inline fetchRequest Request(const FetchOptions& options = {}) {
  return newFetchRequest(util::Context::Background(), options);
}

}  // namespace mediameta::tmdb
