/*
 * Runs the image cache service against a local HTTPS server and compares what callers receive with
 * the server's hit counts and the files in the cache folder. A Get checks the address, answers
 * from a kept file if that is an image, and otherwise downloads it through a limited pool, where
 * callers of one address share a download. The server and the environment variables that point the
 * service at it last for the whole suite, while the cache folder and the request paths belong to
 * one test. A test that calls Hold has to call Release before it waits for a held download to
 * finish.
 */
#include "media/imagecache/service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "media/imagecache/errors.h"
#include "media/imagecache/image_file.h"
#include "media/imagecache/image_server.h"
#include "support/full_tmpfs.h"
#include "support/temp_dir.h"

namespace media::imagecache {
namespace {
namespace service_test_cc {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server is shared by the suite, but gtest builds a new fixture, and with it a new cache_, for
// each test. Files therefore do not carry over between tests, while hit counts do.
class ImageCacheServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ImageServer();
    // Both are set before any test creates a service. Without the first the server's certificate
    // is not accepted, and the second makes the local server the allowed origin in place of the
    // public image host.
    setenv("ZEQ_MOVIE_CA_FILE", server_->cert_file().c_str(), 1);
    setenv("ZEQ_MOVIE_TMDB_IMAGE_HOST", server_->origin().c_str(), 1);
  }
  static void TearDownTestSuite() {
    // Suites that run later in this process would otherwise inherit an origin whose server is
    // gone.
    unsetenv("ZEQ_MOVIE_CA_FILE");
    unsetenv("ZEQ_MOVIE_TMDB_IMAGE_HOST");
    delete server_;
  }

  // Each call uses the same folder below cache_, so a second service made within one test finds
  // the files of the first.
  std::unique_ptr<Service> NewCache(std::chrono::milliseconds queue_wait = Service::kQueueWait,
                                    uint64_t max_bytes = Service::kDefaultMaxBytes) {
    return Service::NewServiceWithClient(http::client::Client(10s), cache_.path() + "/media-images", queue_wait,
                                         max_bytes);
  }
  // A fresh path per test, so hit counts of the shared server start at 0.
  std::string Path(const std::string& route) const {
    // The name of the running test becomes part of the path. Two calls with the same route in one
    // test give the same path, so tests append a suffix where they need different images.
    return ImageServer::Route(route, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  static std::string URL(const std::string& path) { return server_->origin() + path; }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which then fails the comparison with
    // the expected bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Every file in the cache folder (none of them temporary).
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    // A test in which nothing was stored may have no folder yet, and directory_iterator would
    // throw on a missing one.
    if (!fs::exists(cache_.path() + "/media-images")) return names;
    for (const auto& entry : fs::directory_iterator(cache_.path() + "/media-images")) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  static ImageServer* server_;
  // Outlives the services, which are locals of the test bodies.
  testsupport::TempDir cache_;
};

ImageServer* ImageCacheServiceTest::server_ = nullptr;

TEST_F(ImageCacheServiceTest, DownloadsOnceThenAnswersFromTheFile) {
  auto cache = NewCache();
  const std::string path = Path("/img") + ".JPG";
  // The blanks around the address are trimmed before the file is named, so the call without them
  // below finds the same file.
  auto first = cache->Get(util::Context::Background(), "  " + URL(path) + " ");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->content_type, "image/jpeg");
  EXPECT_EQ(fs::path(first->path).parent_path(), fs::path(cache_.path() + "/media-images"));
  EXPECT_TRUE(first->path.ends_with(".jpg"));
  EXPECT_EQ(Read(first->path), ImageServer::JPEG("image bytes of " + path));

  auto second = cache->Get(util::Context::Background(), URL(path));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->path, first->path);
  EXPECT_EQ(second->content_type, "image/jpeg");
  // One hit after two calls: the second answer came from the kept file.
  EXPECT_EQ(server_->Hits(path), 1);

  // A temporary file left behind by the download would be counted here too.
  EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(ImageCacheServiceTest, AddressesWithQueryUserInfoOrFragmentAreRefused) {
  auto cache = NewCache();
  const std::string path = Path("/img") + ".jpg";
  // Cuts off the scheme, so that user info can be put in front of host and port.
  const std::string host = server_->origin().substr(std::string("https://").size());
  for (const std::string& url : {URL(path) + "?v=1", URL(path) + "?v=2", URL(path) + "#poster",
                                 "https://someone:secret@" + host + path, "https://someone@" + host + path}) {
    auto got = cache->Get(util::Context::Background(), url);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().message(), "invalid image url: image url must not have user info, a query or a fragment")
        << url;
  }
  // Such an address is refused as a whole. The service does not strip the extra part and fetch the
  // rest, which would show up as a hit.
  EXPECT_EQ(server_->Hits(path), 0);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ImageCacheServiceTest, TypeComesFromTheFirstBytesOnEveryAnswer) {
  struct Case {
    std::string path;
    const char* type;
  };
  const Case cases[] = {
      {Path("/typed/png-params"), "image/png"},  // sent as " Image/PNG; Q=1 ", no extension
      {Path("/img") + ".png", "image/jpeg"},     // a JPEG at a .png address
      {Path("/size/4096") + ".svg", "image/webp"},
  };
  auto cache = NewCache();
  for (const Case& c : cases) {
    // Round 0 downloads the image and round 1 reads the kept file, where no response header is at
    // hand. The type has to be the same both times, with a single hit.
    for (int round = 0; round < 2; ++round) {
      auto got = cache->Get(util::Context::Background(), URL(c.path));
      ASSERT_TRUE(got) << c.path << ": " << got.error().message();
      EXPECT_EQ(got->content_type, c.type) << c.path << " round " << round;
    }
    EXPECT_EQ(server_->Hits(c.path), 1) << c.path;
  }
}

TEST_F(ImageCacheServiceTest, KeptFileThatIsNoImageIsFetchedAgain) {
  auto cache = NewCache();
  const std::string path = Path("/img") + ".svg";
  auto first = cache->Get(util::Context::Background(), URL(path));
  ASSERT_TRUE(first) << first.error().message();
  // The stream is a temporary, so the text is written and the file closed by the end of this
  // statement, before the next Get opens it.
  std::ofstream(first->path, std::ios::trunc) << "<svg/>";
  auto again = cache->Get(util::Context::Background(), URL(path));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->content_type, "image/jpeg");
  EXPECT_EQ(Read(again->path), ImageServer::JPEG("image bytes of " + path));
  // The second hit shows that the kept file was looked at, found to be no image and replaced by a
  // new download.
  EXPECT_EQ(server_->Hits(path), 2);
}

TEST_F(ImageCacheServiceTest, RefusedURLsDownloadNothing) {
  auto cache = NewCache();
  const std::string path = Path("/img");
  // The last colon is the one before the port; the colon of the scheme comes earlier.
  const std::string port = server_->origin().substr(server_->origin().rfind(':'));
  for (const std::string& url : {"http://127.0.0.1" + port + path, "https://localhost" + port + path,
                                 "https://127.0.0.1" + port + "/", std::string("%%%")}) {
    auto got = cache->Get(util::Context::Background(), url);
    ASSERT_FALSE(got) << url;
    EXPECT_TRUE(got.error().Is(kErrInvalidImageURL)) << url << ": " << got.error().message();
  }
  EXPECT_EQ(server_->Hits(path), 0);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ImageCacheServiceTest, UntrustedCertificateFailsTheDownload) {
  unsetenv("ZEQ_MOVIE_CA_FILE");
  auto got = NewCache()->Get(util::Context::Background(), URL(Path("/img")));
  // Set again before the assertions: a failed ASSERT returns at once and would leave the variable
  // unset for the tests that follow.
  setenv("ZEQ_MOVIE_CA_FILE", server_->cert_file().c_str(), 1);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("download image failed: ")) << got.error().message();
  EXPECT_TRUE(CacheFiles().empty());
}

// The expected hits tell which failures are tried again. /flaky/9/none is asked 4 times, once and
// then in three retries, while a 404, a redirect or a wrong type ends after the first answer.
TEST_F(ImageCacheServiceTest, FailedDownloadsLeaveNoFile) {
  struct Case {
    std::string route;
    std::string error;
    int hits;
  };
  // The content type header is judged before the bytes: /typed/html fails with the header's own
  // text, while /typed/svg gets past that check and fails on its content. The size kMaxImageBytes
  // + 1 is the smallest that is refused.
  const Case cases[] = {
      {"/status/404", "download image failed with status 404", 1},
      {"/typed/html", "invalid image content type: text/html; charset=utf-8", 1},
      {"/typed/none", "invalid image content type: ", 1},
      {"/typed/svg", "unsupported image type: not JPEG, PNG or WebP", 1},
      {"/typed/html-image", "unsupported image type: not JPEG, PNG or WebP", 1},
      {"/typed/gif", "unsupported image type: not JPEG, PNG or WebP", 1},
      {"/flaky/9/none", "download image failed with status 503", 4},
      {"/flaky/9/long", "download image failed with status 503", 1},
      {"/status/301", "download image failed with status 301", 1},
      {"/status/302", "download image failed with status 302", 1},
      {"/status/307", "download image failed with status 307", 1},
      {"/size/" + std::to_string(kMaxImageBytes + 1), "image exceeds max size", 1},
      {"/size/" + std::to_string(kMaxImageBytes + 5'000'000), "image exceeds max size", 1},
  };
  auto cache = NewCache();
  for (const Case& c : cases) {
    const std::string path = Path(c.route);
    auto got = cache->Get(util::Context::Background(), URL(path));
    ASSERT_FALSE(got) << c.route;
    EXPECT_EQ(got.error().message(), c.error) << c.route;
    // The address itself was fine, so the error must not be of the kind that blames it.
    EXPECT_FALSE(got.error().Is(kErrInvalidImageURL)) << c.route;
    EXPECT_EQ(server_->Hits(path), c.hits) << c.route;
  }
  // This path carries no test name, so the count covers all requests the server has had since the
  // suite began.
  EXPECT_EQ(server_->Hits("/t/p/img/redirected"), 0) << "redirects are not followed";
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ImageCacheServiceTest, FullDiskFailsTheDownloadUntilThereIsRoom) {
  // Declared before the service, so that it is destroyed after the service that writes to it.
  testsupport::FullTmpfs disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  auto cache = Service::NewServiceWithClient(http::client::Client(10s), disk.path() + "/media-images");
  const std::string url = URL(Path("/img") + ".jpg");
  auto failed = cache->Get(util::Context::Background(), url);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("No space left on device"), std::string::npos) << failed.error().message();
  EXPECT_EQ(disk.Files(), std::vector<std::string>{}) << "the temporary file is removed";

  disk.MakeRoom();
  // The same service and address as before: a failed download is not remembered, and the next Get
  // starts a new one.
  auto got = cache->Get(util::Context::Background(), url);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(disk.Files(), std::vector<std::string>{got->path});
}

// The limit is inclusive. One byte more is refused in FailedDownloadsLeaveNoFile.
TEST_F(ImageCacheServiceTest, LargestImageIsCached) {
  auto cache = NewCache();
  auto got = cache->Get(util::Context::Background(), URL(Path("/size/" + std::to_string(kMaxImageBytes))));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(fs::file_size(got->path), static_cast<uintmax_t>(kMaxImageBytes));
  EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(ImageCacheServiceTest, TransientStatusesAreRetried) {
  auto cache = NewCache();
  for (const std::string route : {"/flaky/3/zero", "/flaky/1/past-date", "/flaky/2/unusable"}) {
    const std::string path = Path(route);
    auto got = cache->Get(util::Context::Background(), URL(path));
    ASSERT_TRUE(got) << route << ": " << got.error().message();
    EXPECT_EQ(got->content_type, "image/png") << route;
    EXPECT_EQ(Read(got->path), ImageServer::PNG("recovered")) << route;
    // The number in the route is how often the server fails first. substr(7) skips "/flaky/" and
    // stoi stops at the next slash, so /flaky/3/zero expects 3 + 1 = 4 hits, as many as the
    // service makes at most.
    EXPECT_EQ(server_->Hits(path), std::stoi(route.substr(7)) + 1) << route;
  }
}

TEST_F(ImageCacheServiceTest, ConcurrentCallersShareOneDownload) {
  server_->Hold();
  auto cache = NewCache();
  const std::string path = Path("/hold");
  std::vector<util::Result<CachedImage>> results;
  // All elements exist before the first thread starts. Each thread keeps a reference to its own
  // element, and growing the vector later could move them.
  for (int i = 0; i < 10; ++i) results.emplace_back(util::Fail("not run"));
  std::vector<std::thread> callers;
  for (auto& result : results) {
    callers.emplace_back([&] { result = cache->Get(util::Context::Background(), URL(path)); });
  }
  // Makes sure one download has reached the server. The other callers may join it while it runs or
  // find its file afterwards, and a single hit is right in both cases.
  server_->WaitHeld(1);
  server_->Release();
  for (auto& caller : callers) caller.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->path, results[0]->path);
  }
  EXPECT_EQ(server_->Hits(path), 1);
}

TEST_F(ImageCacheServiceTest, CancelledCallerLeavesTheDownloadRunning) {
  server_->Hold();
  auto cache = NewCache();
  const std::string path = Path("/hold");
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  util::Result<CachedImage> cancelled = util::Fail("not run");
  std::thread caller([&] { cancelled = cache->Get(ctx, URL(path)); });
  server_->WaitHeld(1);
  // Cancelled only when the server holds the request, so the download has surely begun.
  cancel();
  // Joined before Release: the cancelled caller has to return while the download is still held, or
  // this line would block.
  caller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(util::kErrCanceled)) << cancelled.error().message();

  server_->Release();
  auto later = cache->Get(util::Context::Background(), URL(path));
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_EQ(Read(later->path), ImageServer::JPEG("held image"));
  // Still one hit, so the later caller got the result of the download that the cancelled one had
  // started.
  EXPECT_EQ(server_->Hits(path), 1);
}

TEST_F(ImageCacheServiceTest, FullPoolAnswersQueueBusy) {
  server_->Hold();
  // A short wait for a place in the queue, so that a full pool answers soon and not after the
  // default wait.
  auto cache = NewCache(50ms);
  std::atomic<int> fetched = 0;
  std::vector<std::thread> holders;
  // Eight of these occupy the workers and the others take up the places behind them. Each has its
  // own path, because callers of one path would share a single download.
  for (int i = 0; i < 16; ++i) {
    holders.emplace_back([&, i] {
      if (cache->Get(util::Context::Background(), URL(Path("/hold") + std::to_string(i)))) ++fetched;
    });
  }
  server_->WaitHeld(8);
  // The eight submitters past the running eight may still be on their way to
  // the pool; a probe that finds room waits for a worker instead and is given up.
  std::vector<std::string> probes;
  bool busy = false;
  // Each probe has a new path, since an earlier one that was given up may still be queued and
  // would be joined. Twenty tries bound the loop.
  while (!busy && probes.size() < 20) {
    probes.push_back(URL(Path("/img") + std::to_string(probes.size())));
    auto got = cache->Get(util::WithTimeout(util::Context::Background(), 2s).ctx, probes.back());
    ASSERT_FALSE(got);
    busy = got.error().Is(kErrImageDownloadQueueBusy);
    if (busy) {
      EXPECT_EQ(got.error().message(), "image download queue is busy");
    }
  }
  EXPECT_TRUE(busy);

  // Comes before the joins, because the holders are waiting for answers the server keeps back.
  server_->Release();
  for (auto& holder : holders) holder.join();
  EXPECT_GE(fetched, 8);  // the running ones; late holders may have met the full pool too
  for (const std::string& probe : probes) cache->Get(util::Context::Background(), probe);  // lets every load end
}

TEST_F(ImageCacheServiceTest, LeastRecentlyUsedImagesAreRemovedFirst) {
  constexpr int kSize = 100'000;
  // Room for exactly three images of kSize bytes, so a fourth pushes out one.
  auto cache = NewCache(Service::kQueueWait, 3 * kSize);
  auto image = [&](const std::string& name) { return Path("/size/" + std::to_string(kSize)) + name + ".webp"; };
  auto get = [&](const std::string& name) {
    auto got = cache->Get(util::Context::Background(), URL(image(name)));
    EXPECT_TRUE(got) << name << ": " << (got ? "" : got.error().message());
  };
  for (const char* name : {"a", "b", "c"}) get(name);
  get("a");  // a is now used after b and c
  get("d");  // one too many: b goes
  EXPECT_EQ(CacheFiles().size(), 3u);
  get("a");
  get("c");
  get("d");
  // No second hit, so none of these was removed. The three calls above also leave the order a, c,
  // d, oldest first.
  for (const char* name : {"a", "c", "d"}) EXPECT_EQ(server_->Hits(image(name)), 1) << name;
  get("b");  // fetched again; a, used longest ago, goes
  // With a removed, the order is now c, d, b.
  EXPECT_EQ(server_->Hits(image("b")), 2);
  get("c");
  // c was still there, and using it makes d the oldest. Fetching a next therefore removes d and
  // leaves b, c and a in the folder.
  EXPECT_EQ(server_->Hits(image("c")), 1);
  get("a");
  EXPECT_EQ(server_->Hits(image("a")), 2);

  // A new process takes the order of use from the files' access times.
  auto used_at = [&](const std::string& name, time_t when) {
    auto got = cache->Get(util::Context::Background(), URL(image(name)));
    ASSERT_TRUE(got);
    // The first entry sets the access time; UTIME_OMIT leaves the modification time as it is. This
    // comes after the Get, so it replaces any access time that the Get caused.
    const struct timespec times[2] = {{when, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, got->path.c_str(), times, 0), 0);
  };
  used_at("c", 1'000'000);
  used_at("b", 2'000'000);
  used_at("a", 3'000'000);
  // A second service on the same folder plays the restarted process. It has answered no Get yet,
  // so it can learn the order only from the files.
  auto restarted = NewCache(Service::kQueueWait, 3 * kSize);
  ASSERT_TRUE(restarted->Get(util::Context::Background(), URL(image("e"))));  // c goes
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(restarted->Get(util::Context::Background(), URL(image(name))));
    // Both had 2 hits before the restart, so an unchanged count means they were kept.
    EXPECT_EQ(server_->Hits(image(name)), 2) << name;
  }
  ASSERT_TRUE(restarted->Get(util::Context::Background(), URL(image("c"))));
  // One hit from the first download and one now, which shows that c was the image removed for e.
  EXPECT_EQ(server_->Hits(image("c")), 2);
}

// Each download into a full cache makes room by removing older images, the
// ones just downloaded for other callers among them: every caller still
// gets its image, and no failure names the cache's folder.
TEST_F(ImageCacheServiceTest, ImagesDownloadedTogetherIntoAFullCacheReachTheirCallers) {
  constexpr int kSize = 100'000;
  constexpr int kCallers = 8;
  // Room for a single image, so downloads that finish together push out each other's files.
  auto cache = NewCache(Service::kQueueWait, kSize);
  for (int round = 0; round < 3; ++round) {
    // Each thread writes only its own element, so no lock is needed, and the results are checked
    // after the joins.
    std::vector<std::string> failures(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        // round * kCallers + i runs from 0 to 23, so no address repeats and each call has to
        // download.
        auto got = cache->Get(util::Context::Background(), URL(Path("/size/" + std::to_string(kSize)) +
                                                               std::to_string(round * kCallers + i) + ".webp"));
        if (!got) {
          failures[i] = got.error().message();
          return;
        }
        std::string head(12, '\0');
        // Reads through the open file and not by its path, since the file may have left the folder
        // by now. The 12 bytes are the RIFF mark, the size and the WEBP mark.
        if (::pread(got->file.get(), head.data(), head.size(), 0) != 12 || head != ImageServer::WebPHead()) {
          failures[i] = "unreadable image";
        }
      });
    }
    for (auto& caller : callers) caller.join();
    for (const std::string& failure : failures) {
      EXPECT_EQ(failure, "") << "round " << round;
      EXPECT_EQ(failure.find(cache_.path()), std::string::npos);
    }
  }
}

TEST_F(ImageCacheServiceTest, ImageBeingReadSurvivesItsRemoval) {
  constexpr int kSize = 1'000'000;
  auto cache = NewCache(Service::kQueueWait, 2 * kSize);
  auto url = [&](const std::string& name) { return URL(Path("/size/" + std::to_string(kSize)) + name + ".webp"); };
  auto held = cache->Get(util::Context::Background(), url("held"));
  ASSERT_TRUE(held) << held.error().message();
  // There is room for two images: x fits beside held, y pushes held out, and z pushes out x.
  for (const char* name : {"x", "y", "z"}) ASSERT_TRUE(cache->Get(util::Context::Background(), url(name)));
  EXPECT_FALSE(fs::exists(held->path)) << "the oldest image is removed";
  // One byte more than the image, so a read of exactly kSize also shows that the file is no longer
  // than that. An unlinked file keeps its data for as long as a descriptor is open.
  std::string bytes(kSize + 1, '\0');
  ssize_t n = ::pread(held->file.get(), bytes.data(), bytes.size(), 0);
  ASSERT_EQ(n, kSize) << "its reader reads it whole";
  EXPECT_EQ(bytes.substr(0, 12), ImageServer::WebPHead());
  // After the 12-byte head the image is all x, so the first other byte is the unused NUL at index
  // kSize.
  EXPECT_EQ(bytes.find_first_not_of('x', 12), static_cast<size_t>(kSize));
}

}  // namespace service_test_cc
}  // namespace
}  // namespace media::imagecache
