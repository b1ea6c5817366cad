#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "media/imagecache/image_file.h"
#include "media/imagecache/image_server.h"
#include "support/proc_status.h"
#include "support/temp_dir.h"
#include "util/json.h"

// The poster route of the real binary, its cache pointed at a loopback image
// host: answers read from the cached file as the client takes them, a cache
// held within its size, and only JPEG, PNG and WebP images of the host's
// /t/p/ paths.
namespace app {
namespace {
namespace poster_cache_test_cc {

using media::imagecache::ImageServer;
using testing::ServiceProcess;

// An answer read by hand over a socket with a small receive buffer: the
// head and the first bytes at once, the rest when asked, so that the
// service is left with most of the body still to send meanwhile.
class SlowReader {
 public:
  SlowReader(int port, const std::string& target, const std::string& range) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 16 << 10;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
    std::string request = "GET " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: u1\r\nX-Wq-Device-Id: d1\r\n" +
                          (range.empty() ? "" : "Range: " + range + "\r\n") + "Connection: close\r\n\r\n";
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    while (data_.find("\r\n\r\n") == std::string::npos || data_.size() < (64u << 10)) {
      if (!Receive()) break;
    }
  }
  ~SlowReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  // The whole answer: head, blank line and body, up to the end of the connection.
  std::string ReadAll() {
    while (Receive()) {
    }
    return data_;
  }

 private:
  bool Receive() {
    char buf[64 << 10];
    ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
    if (n <= 0) return false;
    data_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string data_;
};

struct Answer {
  std::string head;
  std::string body;
};
Answer Split(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return {raw, ""};
  return {raw.substr(0, end), raw.substr(end + 4)};
}

// What the host's size~<n> images hold: the WebP head, then 'x'.
std::string WebP(size_t size) { return ImageServer::WebPHead() + std::string(size - 12, 'x'); }

class PosterCacheE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new ImageServer(); }
  static void TearDownTestSuite() { delete images_; }

  void Start(ServiceProcess::Env env = {}) {
    env["ZEQ_MOVIE_CA_FILE"] = images_->cert_file();
    env["ZEQ_MOVIE_TMDB_IMAGE_HOST"] = images_->origin();
    env["ZEQ_MOVIE_CACHE_DIR"] = cache_.path();
    service_ = std::make_unique<ServiceProcess>(env);
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  // A path of the image host of this test's own, so hit counts start at 0.
  static std::string Image(const std::string& route, const std::string& file) {
    return ImageServer::Route(
        route, std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + file);
  }
  static std::string Target(const std::string& url) {
    return "/media/image?url=" + httplib::detail::encode_query_param(url);
  }
  httplib::Result Get(const std::string& url) const {
    return service_->Client().Get(Target(url), {{"X-Wq-User-Id", "u1"}, {"X-Wq-Device-Id", "d1"}});
  }
  std::vector<std::string> CachedFiles() const {
    std::vector<std::string> names;
    const std::string dir = cache_.path() + "/media-images";
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
  }
  static ImageServer* images_;
  testsupport::TempDir cache_;
  std::unique_ptr<ServiceProcess> service_;
};

ImageServer* PosterCacheE2E::images_ = nullptr;

TEST_F(PosterCacheE2E, SlowReadersOfALargePosterGetEveryByteOfTheirAnswer) {
  Start();
  constexpr size_t kSize = media::imagecache::kMaxImageBytes;
  const std::string url = images_->origin() + Image("/size/" + std::to_string(kSize), "big.webp");
  auto first = Get(url);  // the download into the cache
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  const std::string bytes = WebP(kSize);
  ASSERT_TRUE(first->body == bytes);

  struct Case {
    std::string range;
    std::string status_line;
    std::string content_range;  // empty: none
    size_t begin;
    size_t end;
  };
  const Case cases[] = {
      {"", "HTTP/1.1 200 OK", "", 0, kSize},
      {"bytes=1048576-", "HTTP/1.1 206 Partial Content", "bytes 1048576-20971519/20971520", 1048576, kSize},
      {"bytes=-3145728", "HTTP/1.1 206 Partial Content", "bytes 17825792-20971519/20971520", kSize - 3145728, kSize},
      {"bytes=7-8388614", "HTTP/1.1 206 Partial Content", "bytes 7-8388614/20971520", 7, 8388615},
  };
  constexpr int kReadersPerCase = 4;
  const int64_t before = testsupport::ProcStatus(service_->pid(), "VmRSS");
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (const Case& c : cases) {
    for (int i = 0; i < kReadersPerCase; ++i) {
      readers.push_back(std::make_unique<SlowReader>(service_->port(), Target(url), c.range));
    }
  }
  // Sixteen answers of up to 20 MiB are under way; the service holds pieces of them only.
  const int64_t held = testsupport::ProcStatus(service_->pid(), "VmRSS");
  EXPECT_LT(held - before, 100 << 10) << "RSS grew from " << before << " KiB to " << held << " KiB";

  for (size_t i = 0; i < readers.size(); ++i) {
    const Case& c = cases[i / kReadersPerCase];
    Answer answer = Split(readers[i]->ReadAll());
    EXPECT_TRUE(answer.head.starts_with(c.status_line + "\r\n")) << answer.head;
    EXPECT_NE(answer.head.find("Content-Length: " + std::to_string(c.end - c.begin) + "\r\n"), std::string::npos)
        << answer.head;
    EXPECT_EQ(answer.head.find("Content-Range: ") == std::string::npos, c.content_range.empty()) << answer.head;
    if (!c.content_range.empty()) {
      EXPECT_NE(answer.head.find("Content-Range: " + c.content_range), std::string::npos) << answer.head;
    }
    EXPECT_NE(answer.head.find("Content-Type: image/webp"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.body.size(), c.end - c.begin) << c.range;
    EXPECT_TRUE(answer.body == bytes.substr(c.begin, c.end - c.begin)) << c.range;
  }
  EXPECT_EQ(images_->Hits(Image("/size/" + std::to_string(kSize), "big.webp")), 1);
}

TEST_F(PosterCacheE2E, CacheHoldsItsSizeDroppingTheLeastRecentlyUsedAndAReaderKeepsItsFile) {
  constexpr size_t kSize = 1'000'000;
  Start({{"ZEQ_MOVIE_IMAGE_CACHE_MAX_BYTES", std::to_string(3 * kSize)}});
  auto image = [&](const std::string& name) { return Image("/size/" + std::to_string(kSize), name + ".webp"); };
  auto fetch = [&](const std::string& name) {
    auto res = Get(images_->origin() + image(name));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << name << ": " << res->body;
    EXPECT_TRUE(res->body == WebP(kSize)) << name;
  };
  for (const char* name : {"a", "b", "c"}) fetch(name);
  // a is read slowly: used after b and c, and still being sent while three
  // more images push the cache past its size.
  SlowReader reader(service_->port(), Target(images_->origin() + image("a")), "");
  for (const char* name : {"d", "e", "f"}) fetch(name);
  EXPECT_EQ(CachedFiles().size(), 3u);

  Answer answer = Split(reader.ReadAll());
  EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK\r\n")) << answer.head;
  EXPECT_TRUE(answer.body == WebP(kSize)) << "a reader keeps its file: " << answer.body.size() << " bytes";

  // b and c went first, then a; d, e and f answer from the cache.
  for (const char* name : {"d", "e", "f"}) fetch(name);
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) EXPECT_EQ(images_->Hits(image(name)), 1) << name;
  fetch("a");
  EXPECT_EQ(images_->Hits(image("a")), 2) << "a was removed";
}

TEST_F(PosterCacheE2E, ForeignTypesAndPathsOutsideTheImagesAreRefused) {
  Start();
  const std::string kForeign = "unsupported image type: not JPEG, PNG or WebP";
  for (const char* kind : {"/typed/svg", "/typed/html-image", "/typed/gif"}) {
    const std::string path = Image(kind, "poster.jpg");
    for (int round = 1; round <= 2; ++round) {
      auto res = Get(images_->origin() + path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 502) << kind << ": " << res->body;
      EXPECT_EQ(res->body, R"({"code":502,"message":"","error":")" + kForeign + "\"}") << kind;
      EXPECT_EQ(images_->Hits(path), round) << kind << ": nothing is cached";
    }
  }
  EXPECT_EQ(CachedFiles(), std::vector<std::string>());

  const std::string kShape = "invalid image url: image path must be /t/p/<size>/<file>";
  const int hits_before = images_->AllHits();
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/t/p/original/../../../etc/a.png", kShape},
      {"/t/p/original/%2e%2e/%2e%2e/%2e%2e/etc/a.png", kShape},
      {"/t/p/original/%2E%2E/%2e./.%2e/etc/a.png", kShape},
      {"/t/p/%2e%2e/a.png", kShape},
      {"/t/p/./w500/a.png", kShape},
      {"/t/p/w500%2F..%2F..%2Fetc/a.png", kShape},
      {"/t/p/w500/a%00.png", kShape},
      {"/t/p/w500/a%0d%0a.png", kShape},
      {"/etc/a.png", kShape},
      {"/t/p/w500/\xff\xfe.png", "invalid image url: url holds a byte outside ASCII"},
      {"/t/p/w500/\xc3(.png", "invalid image url: url holds a byte outside ASCII"},
  };
  for (const Case& c : cases) {
    auto res = Get(images_->origin() + c.path);
    ASSERT_TRUE(res) << util::DumpJson(c.path);
    EXPECT_EQ(res->status, 400) << util::DumpJson(c.path) << ": " << res->body;
    EXPECT_EQ(res->body, R"({"code":400,"message":"","error":")" + c.error + "\"}") << util::DumpJson(c.path);
  }
  EXPECT_EQ(images_->AllHits(), hits_before) << "nothing is fetched";
  EXPECT_EQ(CachedFiles(), std::vector<std::string>());
}

}  // namespace poster_cache_test_cc
}  // namespace
}  // namespace app
