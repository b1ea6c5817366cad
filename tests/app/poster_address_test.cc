/*
 * One running service takes a series of bad poster addresses and then a good one, and the test
 * compares its answers with two outside witnesses: the image host's hit count and the files in the
 * cache folder. The order matters, because the zero-hit and empty-folder checks hold only until
 * the good address is requested.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "media/imagecache/image_server.h"
#include "support/temp_dir.h"
#include "util/json.h"

// Poster addresses with control characters through the real binary, its
// image cache pointed at a loopback image host: they are refused before
// anything is fetched or written.
namespace app {
namespace {
namespace poster_address_test_cc {

using namespace std::string_literals;
using testing::ServiceProcess;

TEST(PosterAddressE2E, ControlCharactersAreRefusedBeforeAnyFetch) {
  media::imagecache::ImageServer images;
  testsupport::TempDir cache;
  // Declared after the image host and the cache folder, so it is destroyed before them and never
  // outlives what it was pointed at.
  ServiceProcess service(ServiceProcess::Env{{"ZEQ_MOVIE_CA_FILE", images.cert_file()},
                                             {"ZEQ_MOVIE_TMDB_IMAGE_HOST", images.origin()},
                                             {"ZEQ_MOVIE_CACHE_DIR", cache.path()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  const std::string images_dir = cache.path() + "/media-images";
  // A folder that does not exist counts as empty, so the check does not depend on when the service
  // creates it.
  auto cached_files = [&] {
    std::vector<std::string> names;
    if (!std::filesystem::exists(images_dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(images_dir)) names.push_back(entry.path().filename());
    return names;
  };
  // Encoding carries the control bytes inside the query value: "\r\n" travels as %0D%0A instead of
  // breaking the request line.
  auto get = [&](const std::string& url) {
    return service.Client().Get("/media/image?url=" + httplib::detail::encode_query_param(url),
                                {{"X-Wq-User-Id", "u1"}, {"X-Wq-Device-Id", "d1"}});
  };

  const std::string poster = images.origin() + "/t/p/w500/q7.jpg";
  // The s suffix keeps what follows \0; a plain literal would end there, turning the first case
  // into the valid poster address.
  const std::vector<std::string> cases = {
      poster + "\0.png"s,
      images.origin() + "\0/t/p/w500/q7.jpg"s,
      images.origin() + "/t/p/w500/q7\x01.jpg",
      images.origin() + "/t/p/w500/q7\t.jpg",
      images.origin() + "/t/p/w500/q7\r\n.jpg",
      images.origin() + "/t/p/w500/q7\x7f.jpg",
      poster + "\x1b",
  };
  for (const std::string& url : cases) {
    auto res = get(url);
    ASSERT_TRUE(res) << util::DumpJson(url);
    EXPECT_EQ(res->status, 400) << util::DumpJson(url) << ": " << res->body;
    EXPECT_EQ(res->body, R"({"code":400,"message":"","error":"invalid image url: url holds a control character"})")
        << util::DumpJson(url);
  }
  // An address cut at its NUL would show up here, since the first case would then request this
  // very path.
  EXPECT_EQ(images.Hits("/t/p/w500/q7.jpg"), 0) << "nothing fetched";
  EXPECT_EQ(cached_files(), std::vector<std::string>()) << "nothing written";

  // The clean address is fetched once and cached.
  auto clean = get(poster);
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->status, 200) << clean->body;
  EXPECT_EQ(clean->body, media::imagecache::ImageServer::JPEG("image bytes of /t/p/w500/q7.jpg"));
  EXPECT_EQ(images.Hits("/t/p/w500/q7.jpg"), 1);
  EXPECT_EQ(cached_files().size(), 1u);
}

}  // namespace poster_address_test_cc
}  // namespace
}  // namespace app
