// The TMDB response cache on a full file system, end to end: the real
// binary scans a library while every cache write fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/full_tmpfs.h"
#include "support/occurrences.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace full_cache_disk_test_cc {

namespace fs = std::filesystem;
using testing::ServiceProcess;

using testsupport::Eventually;

TEST(FullCacheDiskE2E, ScanCataloguesEveryFileAndLeavesNoTemporaryFiles) {
  // Declared before the service, as are the fake TMDB and the home folder: locals are destroyed in
  // reverse order, so the process goes first and does not lose them while it runs.
  testsupport::FullTmpfs disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string uid = "full-disk";
  const std::vector<std::pair<std::string, const char*>> videos = {
      {"Movies/Fight Club (1999).mkv", "feature.mkv"},
      {"Movies/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv", "sdr_h264.mp4"},
      {"Movies/Unknown Picture (2003).mp4", "sdr_h264.mp4"},
  };
  for (const auto& [rel, source] : videos) {
    // The user's root is a folder named after the id, so /Movies in the request below is
    // full-disk/Movies under the home root.
    fs::path target = home.path() + "/" + uid + "/" + rel;
    fs::create_directories(target.parent_path());
    fs::copy_file(testsupport::TestVideo(source), target);
  }
  ServiceProcess service(ServiceProcess::Env{{"TMDB_BASE_URL", tmdb.BaseURL()},
                                             {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                                             {"ZEQ_MOVIE_HOME_ROOT", home.path()},
                                             {"ZEQ_MOVIE_TMDB_CACHE_DIR", disk.path()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  httplib::Headers user{{"X-Wq-User-Id", uid}, {"X-Wq-Device-Id", "d1"}};
  auto created = service.Client().Post("/medialib", user, R"({"path":"/Movies"})", "application/json");
  ASSERT_EQ(created->status, 200) << created->body;

  util::Json library;
  // Idle alone could be seen before the scan has begun, so a video count above zero is asked for
  // as well. The last library read stays outside the lambda for the failure message and the count
  // check.
  ASSERT_TRUE(Eventually([&] {
    auto res = service.Client().Get("/medialib", user);
    if (!res || res->status != 200) return false;
    library = util::Json::parse(res->body)[0];
    return library["status"] == "Idle" && library["videoCount"].get<int>() > 0;
  })) << library.dump();
  EXPECT_EQ(library["videoCount"], videos.size());
  // Matched as with a working cache: the film, the series with its one
  // local episode, and the unknown file as a plain video.
  auto media = service.Client().Get("/media?pageSize=50", user);
  ASSERT_EQ(media->status, 200);
  // The checks look for fragments anywhere in the body, so they do not depend on the order of the
  // items.
  for (const char* want : {R"("path":"/Movies/Fight Club (1999).mkv")", R"("tmdbId":"550")", R"("tmdbId":"1399")",
                           R"("localEpisodeCount":1)", R"("path":"/Movies/Unknown Picture (2003).mp4")"}) {
    EXPECT_NE(media->body.find(want), std::string::npos) << want << "\n" << media->body;
  }
  // Shows that answers were fetched, so there was something to cache and the empty disk below is
  // not for want of trying.
  EXPECT_FALSE(tmdb.Requests().empty());

  EXPECT_EQ(disk.Files(), std::vector<std::string>{}) << "no cache file and no temporary file";
  const std::string output = service.Output();
  // One line for the whole scan, however many writes failed, so a full disk does not flood the
  // log.
  EXPECT_EQ(testsupport::Occurrences(output, "事件: TMDB缓存写入失败"), 1u) << output;
  // The error has to follow on the line right after the folder, in the same log entry.
  EXPECT_NE(output.find("目录: " + disk.path() + "/tmdb-metadata\n错误: "), std::string::npos) << output;
  EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
}

}  // namespace full_cache_disk_test_cc
}  // namespace
}  // namespace app
