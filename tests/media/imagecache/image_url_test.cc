/*
 * Checks which image addresses may be fetched, how a cached image's file is named, and which image
 * type the first bytes of a body give. ValidateImageURL takes a raw address and the allowed
 * origin, and yields either an error of kind kErrInvalidImageURL or an address to fetch built on
 * that origin. CacheFileName and ImageExt work from the text of an address alone, and
 * SniffImageType from bytes alone. The tests are tables of input and expected answer that share
 * only constants, so they can run in any order.
 */
#include "media/imagecache/image_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/imagecache/errors.h"
#include "media/imagecache/image_type.h"
#include "util/json.h"

namespace media::imagecache {
namespace {
namespace image_url_test_cc {

const ImageOrigin kTMDB{"https://image.tmdb.org", "image.tmdb.org"};

TEST(ValidateImageURLTest, RefusesWithReason) {
  // Comes before the path's shape: /a.jpg?x=1 lies outside /t/p/ too, yet its row expects this
  // message.
  const char* kExtraParts = "invalid image url: image url must not have user info, a query or a fragment";
  using namespace std::string_literals;
  // Meant for raw bytes in the address as given. The escaped %00 and %0a turn into control
  // characters only by decoding, and are reported as a bad path shape instead.
  const char* kControl = "invalid image url: url holds a control character";
  // Covers every way the decoded path can miss the shape. For example /t/p/w500%2F..%2Fa.png
  // decodes to /t/p/w500/../a.png, which has a segment too many, and a%2.png has an escape cut
  // short.
  const char* kPathShape = "invalid image url: image path must be /t/p/<size>/<file>";
  struct Case {
    std::string url;
    const char* error;
  };
  // The host is compared as written: IMAGE.TMDB.ORG is refused, and so is a longer name that
  // merely starts with the allowed one.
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
      // Only the image service's /t/p/<size>/<file>, read after decoding.
      {"https://image.tmdb.org/t/p/original/../../../etc/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/original/%2e%2e/%2E%2E/%2e%2e/etc/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/%2e%2e/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/./a.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/.", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%2E", kPathShape},
      {"https://image.tmdb.org/t/p/w500%2F..%2Fa.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/..%5Ca.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a%00.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a%0a.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a%zz.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a%2.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a.png%", kPathShape},
      {"https://image.tmdb.org/t/p/w500//a.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/", kPathShape},
      {"https://image.tmdb.org/t/p/w500/x/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/a.png", kPathShape},
      {"https://image.tmdb.org/a.jpg", kPathShape},
      {"https://image.tmdb.org/x/p/w500/a.jpg", kPathShape},
      {"https://image.tmdb.org/T/P/w500/a.jpg", kPathShape},
      // One decoding only: what is left escaped, or decodes outside ASCII,
      // would be read again by the image host.
      {"https://image.tmdb.org/t/p/original/%252e%252e%252fetc/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%252e%252e", kPathShape},
      {"https://image.tmdb.org/t/p/w500/a%2520b.jpg", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%25", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%c0%ae%c0%ae", kPathShape},
      {"https://image.tmdb.org/t/p/%c0%ae%c0%ae/a.png", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%e2%80%a4%e2%80%a4", kPathShape},
      {"https://image.tmdb.org/t/p/w500/%C3%A9.jpg", kPathShape},
  };
  for (const Case& c : cases) {
    auto url = ValidateImageURL(c.url, kTMDB);
    // Ends the test at the first address that is accepted, because the checks after it read the
    // error.
    ASSERT_FALSE(url) << c.url;
    EXPECT_EQ(url.error().message(), c.error) << c.url;
    // The kind is checked apart from the text; the service tests use it to tell a refused address
    // from a failed download.
    EXPECT_TRUE(url.error().Is(kErrInvalidImageURL)) << c.url;
  }
}

// The parser's own wording is left open, and only the prefix and the presence of a reason are
// fixed. Port 99999 is above the highest possible port, 65535.
TEST(ValidateImageURLTest, UnparsableURLCarriesTheParserReason) {
  for (const char* raw : {"", "not a url", "/t/p/original/a.jpg", "https://image.tmdb.org:99999/a.jpg"}) {
    auto url = ValidateImageURL(raw, kTMDB);
    ASSERT_FALSE(url) << raw;
    EXPECT_TRUE(url.error().Is(kErrInvalidImageURL)) << raw;
    EXPECT_TRUE(url.error().message().starts_with("invalid image url: ")) << raw;
    EXPECT_GT(url.error().message().size(), std::string("invalid image url: ").size()) << raw;
  }
}

// Only the path of an accepted address survives into fetch_url. Port 8443 passes the check but is
// dropped, and a newline at the end is trimmed, while one inside the address is refused above.
TEST(ValidateImageURLTest, FetchesOnlyThePathFromTheConfiguredOrigin) {
  struct Case {
    const char* url;
    // Escapes stay as they were written: %74 decodes to t for the shape check, yet it is still %74
    // in the address to fetch.
    const char* fetch;
  };
  const Case cases[] = {
      {"  https://image.tmdb.org/t/p/original/a.jpg\n", "https://image.tmdb.org/t/p/original/a.jpg"},
      {"HTTPS://image.tmdb.org/t/p/w500/a.jpg", "https://image.tmdb.org/t/p/w500/a.jpg"},
      {"https://image.tmdb.org:8443/t/p/w500/a.jpg", "https://image.tmdb.org/t/p/w500/a.jpg"},
      {"https://image.tmdb.org/t/p/w500/a%20b.jpg", "https://image.tmdb.org/t/p/w500/a%20b.jpg"},
      {"https://image.tmdb.org/%74/p/w500/a..b.jpg", "https://image.tmdb.org/%74/p/w500/a..b.jpg"},
  };
  for (const Case& c : cases) {
    auto url = ValidateImageURL(c.url, kTMDB);
    ASSERT_TRUE(url) << c.url << ": " << url.error().message();
    EXPECT_EQ(url->fetch_url, c.fetch) << c.url;
  }
}

TEST(CacheFileNameTest, HashOfTheURLWithItsImageExtension) {
  std::string name = CacheFileName("https://image.tmdb.org/t/p/original/a.jpg");
  // A SHA-256 digest has 32 bytes, which make 64 hex digits, and ".jpg" adds 4.
  ASSERT_EQ(name.size(), 64u + 4u);
  // The first character that is not lower-case hex is the dot at index 64, so the 64 before it all
  // are.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_TRUE(name.ends_with(".jpg"));
  EXPECT_EQ(name, CacheFileName("https://image.tmdb.org/t/p/original/a.jpg"));
  // The whole text is hashed, query included, although ValidateImageURL would refuse this address.
  EXPECT_NE(name, CacheFileName("https://image.tmdb.org/t/p/original/a.jpg?v=2"));
  // SHA-256 of "abc" fixes the digest and its spelling.
  EXPECT_EQ(CacheFileName("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.img");
}

// The extension is lower-cased and must be one of a known set, or else .img is used. A dot in a
// folder name (a.d/poster) or in the query (a.txt?x=.jpg) does not count.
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

// WebP needs twelve bytes: RIFF, four bytes of size, then WEBP. The WAVE row differs in the last
// four and the WEB row is one byte short. A PNG signature cut to seven of its eight bytes is
// refused as well.
TEST(SniffImageTypeTest, OnlyJPEGPNGAndWebPByTheirFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string head;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "image/jpeg"},
      {"\x89PNG\r\n\x1A\n\0\0\0\r"s, "image/png"},
      {"RIFF\x24\0\0\0WEBP"s, "image/webp"},
      {"RIFF\x24\0\0\0WAVE"s, std::nullopt},
      {"RIFF\x24\0\0\0WEB"s, std::nullopt},
      {"\x89PNG\r\n\x1A"s, std::nullopt},
      {"\xFF\xD8"s, std::nullopt},
      {"GIF89a\x01\0\x01\0\0\0"s, std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\">", std::nullopt},
      {"<?xml version=\"1.0\"?><svg/>", std::nullopt},
      {"<!DOCTYPE html><html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SniffImageType(c.head), c.type) << util::DumpJson(c.head);
}

}  // namespace image_url_test_cc
}  // namespace
}  // namespace media::imagecache
