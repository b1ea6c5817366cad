#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "medialib/domain/logger.h"
#include "mediameta/provider.h"
#include "mediaprobe/provider.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "util/config.h"

namespace medialib::testing {

// Keeps every message of the library side's module logger.
class CapturedLog : public logging::Hook {
 public:
  void Fire(logging::Record& record) override {
    std::lock_guard lock(mu_);
    messages_.push_back(record.message);
  }
  // Messages that hold every one of the texts.
  std::vector<std::string> With(const std::vector<std::string>& texts) {
    std::lock_guard lock(mu_);
    std::vector<std::string> found;
    for (const std::string& m : messages_) {
      bool all = true;
      for (const std::string& t : texts) all = all && m.find(t) != std::string::npos;
      if (all) found.push_back(m);
    }
    return found;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> messages_;
};

// What the scans of this test binary share: the process-wide metadata
// provider on a fake TMDB, the real prober, a temporary response cache and
// behaviour log, and the captured library log.
struct ScanEnv {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir cache;
  testsupport::TempDir logs;
  std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();

  static ScanEnv& Get() {
    static ScanEnv* env = [] {
      auto* e = new ScanEnv();
      setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", e->cache.path().c_str(), 1);
      setenv("ZEQ_MOVIE_LOG_DIR", e->logs.path().c_str(), 1);
      util::Config config = util::GetDefaultConfig();
      config.TMDB.APIKey = testsupport::FakeTMDB::kAPIKey;
      config.TMDB.BaseURL = e->tmdb.BaseURL();
      config.TMDB.TimeoutMS = 10000;
      EXPECT_TRUE(mediameta::Init(config));
      EXPECT_TRUE(mediaprobe::Init());
      domain::GetLogger("scan-env").logger()->AddHook(e->log);
      return e;
    }();
    return *env;
  }
  std::string BehaviorLog() const { return logs.path() + "/behavior.jsonl"; }
};

}  // namespace medialib::testing
