// A file of one user's library that is in fact a playlist or a
// concatenation list naming another user's video: the real binary scans it
// as a file it cannot play and catalogues none of the other user's streams,
// beside a real film that it catalogues.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/service_process.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace foreign_streams_test_cc {

namespace fs = std::filesystem;
using testing::ServiceProcess;

TEST(ForeignStreamsE2E, PlaylistsAndListsNamingOtherHomesAreNotPlayable) {
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const fs::path other = fs::path(home.path()) / "u2" / "Videos";
  fs::create_directories(other);
  fs::copy_file(testsupport::TestVideo("sample.ts"), other / "secret.ts");
  fs::copy_file(testsupport::TestVideo("sdr_h264.mp4"), other / "secret.mp4");
  const fs::path movies = fs::path(home.path()) / "u1" / "Movies";
  fs::create_directories(movies);
  fs::copy_file(testsupport::TestVideo("feature.mkv"), movies / "Fight Club (1999).mkv");
  home.Write("u1/Movies/Playlist (2001).mkv",
             "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + (other / "secret.ts").string() + "\n#EXT-X-ENDLIST\n");
  // The concatenation list takes plain relative names only; a link of the
  // user's own leads them out (the scan itself never follows it).
  fs::create_directory_symlink(other, movies / "link");
  home.Write("u1/Movies/List (2002).mkv", "ffconcat version 1.0\nfile 'link/secret.mp4'\n");

  ServiceProcess service({{"TMDB_BASE_URL", tmdb.BaseURL()},
                          {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                          {"ZEQ_MOVIE_HOME_ROOT", home.path()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  const httplib::Headers u1{{"X-Wq-User-Id", "u1"}, {"X-Wq-Device-Id", "d1"}};
  auto added = service.Client().Post("/medialib", u1, util::Json{{"path", "/Movies"}}.dump(), "application/json");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  ASSERT_TRUE(service.WaitOutput("事件: 媒体库扫描完成", std::chrono::seconds(60))) << service.Output();

  const std::string out = service.Output();
  for (const auto& [name, container] : {std::pair{"Playlist (2001).mkv", "hls"}, {"List (2002).mkv", "concat"}}) {
    EXPECT_NE(out.find(std::string("媒体元数据解析失败: path=/Movies/") + name +
                       " error=media file is not playable: path=/Movies/" + name +
                       " reason=unsupported container: " + container),
              std::string::npos)
        << out;
  }
  auto listed = service.Client().Get("/media", u1);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, 200) << listed->body;
  auto body = util::ParseJson(listed->body);
  ASSERT_TRUE(body) << listed->body;
  EXPECT_EQ((*body)["total"], 1) << listed->body;
  EXPECT_EQ(listed->body.find("Playlist"), std::string::npos) << listed->body;
  EXPECT_EQ(listed->body.find("List (2002)"), std::string::npos) << listed->body;
}

}  // namespace foreign_streams_test_cc
}  // namespace
}  // namespace app
