#include "media/imagecache/image_url.h"

#include <gtest/gtest.h>

#include "media/imagecache/errors.h"

namespace media::imagecache {
namespace {

const ImageOrigin kTMDB{"https://image.tmdb.org", "image.tmdb.org"};

TEST(ValidateImageURLTest, RefusesWithReason) {
  const char* kExtraParts = "invalid image url: image url must not have user info, a query or a fragment";
  using namespace std::string_literals;
  const char* kControl = "invalid image url: url holds a control character";
  struct Case {
    std::string url;
    const char* error;
  };
  const Case cases[] = {
      // A C string would end at the NUL and name q7.jpg instead.
      {"https://image.tmdb.org/t/p/w500/q7.jpg\0.png"s, kControl},
      {"https://image.tmdb.org\0/t/p/w500/q7.jpg"s, kControl},
      {"https://image.tmdb.org/t/p/w500/q7\x01.jpg"s, kControl},
      {"https://image.tmdb.org/t/p/w500/q7\t.jpg"s, kControl},
      {"https://image.tmdb.org/t/p/w500/q7\r\n.jpg"s, kControl},
      {"https://image.tmdb.org/t/p/w500/q7\x7f.jpg"s, kControl},
      {"https://image.tmdb.org/t/p/w500/q7.jpg\x1b"s, kControl},
      {"http://image.tmdb.org/t/p/original/a.jpg", "invalid image url: image url must use https"},
      {"ftp://image.tmdb.org/t/p/original/a.jpg", "invalid image url: image url must use https"},
      {"https://evil.example/t/p/original/a.jpg", "invalid image url: unsupported image host"},
      {"https://IMAGE.TMDB.ORG/t/p/original/a.jpg", "invalid image url: unsupported image host"},
      {"https://image.tmdb.org.evil.example/a.jpg", "invalid image url: unsupported image host"},
      {"https://image.tmdb.org", "invalid image url: image path is empty"},
      {"https://image.tmdb.org/", "invalid image url: image path is empty"},
      {"https://image.tmdb.org/?q=1", "invalid image url: image path is empty"},
      {"https://image.tmdb.org/a.jpg?x=1", kExtraParts},
      {"https://image.tmdb.org/a.jpg#f", kExtraParts},
      {"https://user@image.tmdb.org/a.jpg", kExtraParts},
      {"https://user:pw@image.tmdb.org/a.jpg", kExtraParts},
  };
  for (const Case& c : cases) {
    auto url = ValidateImageURL(c.url, kTMDB);
    ASSERT_FALSE(url) << c.url;
    EXPECT_EQ(url.error().message(), c.error) << c.url;
    EXPECT_TRUE(url.error().Is(kErrInvalidImageURL)) << c.url;
  }
}

TEST(ValidateImageURLTest, UnparsableURLCarriesTheParserReason) {
  for (const char* raw : {"", "not a url", "/t/p/original/a.jpg", "https://image.tmdb.org:99999/a.jpg"}) {
    auto url = ValidateImageURL(raw, kTMDB);
    ASSERT_FALSE(url) << raw;
    EXPECT_TRUE(url.error().Is(kErrInvalidImageURL)) << raw;
    EXPECT_TRUE(url.error().message().starts_with("invalid image url: ")) << raw;
    EXPECT_GT(url.error().message().size(), std::string("invalid image url: ").size()) << raw;
  }
}

TEST(ValidateImageURLTest, FetchesOnlyThePathFromTheConfiguredOrigin) {
  struct Case {
    const char* url;
    const char* fetch;
  };
  const Case cases[] = {
      {"  https://image.tmdb.org/t/p/original/a.jpg\n", "https://image.tmdb.org/t/p/original/a.jpg"},
      {"HTTPS://image.tmdb.org/a.jpg", "https://image.tmdb.org/a.jpg"},
      {"https://image.tmdb.org:8443/a.jpg", "https://image.tmdb.org/a.jpg"},
      {"https://image.tmdb.org/t/p/../../../etc/passwd", "https://image.tmdb.org/etc/passwd"},
  };
  for (const Case& c : cases) {
    auto url = ValidateImageURL(c.url, kTMDB);
    ASSERT_TRUE(url) << c.url << ": " << url.error().message();
    EXPECT_EQ(url->fetch_url, c.fetch) << c.url;
  }
}

TEST(CacheFileNameTest, HashOfTheURLWithItsImageExtension) {
  std::string name = CacheFileName("https://image.tmdb.org/t/p/original/a.jpg");
  ASSERT_EQ(name.size(), 64u + 4u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_TRUE(name.ends_with(".jpg"));
  EXPECT_EQ(name, CacheFileName("https://image.tmdb.org/t/p/original/a.jpg"));
  EXPECT_NE(name, CacheFileName("https://image.tmdb.org/t/p/original/a.jpg?v=2"));
  // SHA-256 of "abc" fixes the digest and its spelling.
  EXPECT_EQ(CacheFileName("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.img");
}

TEST(CacheFileNameTest, ImageExtensions) {
  struct Case {
    const char* url;
    const char* ext;
  };
  const Case cases[] = {
      {"https://h/a.png", ".png"},        {"https://h/a.SVG", ".svg"},   {"https://h/a.gif", ".gif"},
      {"https://h/a.JPG", ".jpg"},        {"https://h/a.jpeg", ".jpeg"}, {"https://h/a.webp", ".webp"},
      {"https://h/a.bmp", ".img"},        {"https://h/poster", ".img"},  {"https://h/a.d/poster", ".img"},
      {"https://h/a.txt?x=.jpg", ".img"}, {"not a url", ".img"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageExt(c.url), c.ext) << c.url;
}

TEST(ContentTypeByExtTest, ByExtensionIgnoringCase) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/c/x.png", "image/png"},
      {"/c/x.svg", "image/svg+xml"},
      {"/c/x.GIF", "image/gif"},
      {"/c/x.jpg", "image/jpeg"},
      {"/c/x.JPEG", "image/jpeg"},
      {"/c/x.webp", "image/webp"},
      {"/c/x.img", "application/octet-stream"},
      {"/c/x", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeByExt(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace media::imagecache
