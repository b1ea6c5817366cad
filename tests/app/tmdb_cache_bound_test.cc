#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"

// The TMDB response cache of the real binary held within
// ZEQ_MOVIE_TMDB_CACHE_MAX_BYTES: every keyword searched leaves a file, and
// the searches used longest ago are dropped first, across a restart too.
namespace app {
namespace {
namespace tmdb_cache_bound_test_cc {

using testing::ServiceProcess;

class TMDBCacheBoundE2E : public ::testing::Test {
 protected:
  std::unique_ptr<ServiceProcess> Start(ServiceProcess::Env extra = {}) {
    ServiceProcess::Env env{{"TMDB_BASE_URL", tmdb_.BaseURL()},
                            {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                            {"ZEQ_MOVIE_TMDB_CACHE_DIR", storage_.path()}};
    env.merge(extra);
    auto service = std::make_unique<ServiceProcess>(env);
    EXPECT_TRUE(service->WaitReady()) << service->Output();
    return service;
  }
  // Keywords of one length give cache files of one size.
  static void Search(ServiceProcess& service, const std::string& keyword) {
    auto res = service.Client().Get("/media/manual-scrape/search?kind=movie&keyword=" + keyword,
                                    {{"X-Wq-User-Id", "u1"}, {"X-Wq-Device-Id", "d1"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << keyword << ": " << res->body;
  }
  int Fetches(const std::string& keyword) const {
    int n = 0;
    for (const auto& request : tmdb_.Requests("/search/movie")) n += request.query.at("query") == keyword;
    return n;
  }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(storage_.path() + "/tmdb-metadata")) {
      files.push_back(entry.path());
    }
    return files;
  }

  testsupport::FakeTMDB tmdb_;
  testsupport::TempDir storage_;
};

TEST_F(TMDBCacheBoundE2E, LeastRecentlyUsedAnswersAreDroppedFirst) {
  uintmax_t one = 0;
  {
    auto unbounded = Start();
    Search(*unbounded, "kw1");
    ASSERT_EQ(Files().size(), 1u);
    one = std::filesystem::file_size(Files()[0]);
  }
  // Room for three and a half answers; kw1 is kept from the first run.
  auto service = Start({{"ZEQ_MOVIE_TMDB_CACHE_MAX_BYTES", std::to_string(one * 7 / 2)}});
  for (const char* keyword : {"kw2", "kw3", "kw1", "kw4"}) Search(*service, keyword);  // kw2 goes
  EXPECT_EQ(Files().size(), 3u);
  uintmax_t bytes = 0;
  for (const auto& file : Files()) bytes += std::filesystem::file_size(file);
  EXPECT_LE(bytes, one * 7 / 2);
  for (const char* keyword : {"kw1", "kw3", "kw4"}) {
    Search(*service, keyword);
    EXPECT_EQ(Fetches(keyword), 1) << keyword << " is answered from the cache";
  }
  Search(*service, "kw2");  // fetched again; kw1, used longest ago, goes
  EXPECT_EQ(Fetches("kw2"), 2) << "kw2 was dropped";
  Search(*service, "kw4");
  EXPECT_EQ(Fetches("kw4"), 1);
  Search(*service, "kw1");
  EXPECT_EQ(Fetches("kw1"), 2) << "kw1 was dropped";
}

}  // namespace tmdb_cache_bound_test_cc
}  // namespace
}  // namespace app
