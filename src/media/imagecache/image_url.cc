#include "media/imagecache/image_url.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "media/imagecache/errors.h"
#include "mediameta/tmdb/image_url.h"
#include "util/percent_decode.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace media::imagecache {
namespace {
namespace image_url_cc {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using ParsedURL = std::unique_ptr<CURLU, UrlDeleter>;

std::string Part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

// Whether the URL has the part at all, even empty ("https://h/a.jpg?").
bool Present(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  CURLUcode code = curl_url_get(u, part, &text, 0);
  curl_free(text);
  return code == CURLUE_OK;
}

// The parser reads a C string: a NUL would end the URL early, so that
// another image is fetched. No control character belongs in a URL.
bool HasControlChar(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// PATH_AS_IS keeps dot segments as written, so that they can be refused
// rather than resolved into another path of the host.
util::Result<ParsedURL> Parse(std::string_view text) {
  if (HasControlChar(text)) return util::Fail("url holds a control character");
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80; })) {
    return util::Fail("url holds a byte outside ASCII");
  }
  ParsedURL u(curl_url());
  if (!u) return util::Fail("cannot create a URL parser");
  CURLUcode code =
      curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS);
  if (code != CURLUE_OK) return util::Fail(curl_url_strerror(code));
  return u;
}

// "/t/p/<size>/<file>", each part read after one decoding: none empty, a dot
// segment, or holding a slash, a backslash, a control character, a "%" (an
// escape left for the image host to decode again) or a byte outside ASCII
// (an overlong or foreign form of one of the others).
bool IsImageServicePath(std::string_view path) {
  std::vector<std::string> parts;
  for (const std::string& raw : util::Split(path.substr(path.starts_with('/') ? 1 : 0), "/")) {
    std::optional<std::string> part = util::PercentDecode(raw);
    if (!part || part->empty() || *part == "." || *part == ".." || HasControlChar(*part) ||
        part->find_first_of("/\\%") != std::string::npos ||
        std::any_of(part->begin(), part->end(), [](unsigned char c) { return c >= 0x80; })) {
      return false;
    }
    parts.push_back(std::move(*part));
  }
  return path.starts_with('/') && parts.size() == 4 && parts[0] == "t" && parts[1] == "p";
}

util::Error Invalid(std::string_view reason) {
  return util::Error("invalid image url: " + std::string(reason), kErrInvalidImageURL);
}

}  // namespace image_url_cc
}  // namespace

ImageOrigin ConfiguredImageOrigin() {
  std::string base = mediameta::tmdb::OriginalImageBaseURL();
  auto parsed = image_url_cc::Parse(base);
  if (!parsed) return {};
  CURLU* u = parsed->get();
  std::string port = image_url_cc::Part(u, CURLUPART_PORT);
  std::string host = image_url_cc::Part(u, CURLUPART_HOST);
  return {image_url_cc::Part(u, CURLUPART_SCHEME) + "://" + host + (port.empty() ? "" : ":" + port), host};
}

util::Result<ImageURL> ValidateImageURL(std::string_view raw, const ImageOrigin& origin) {
  auto parsed = image_url_cc::Parse(util::TrimSpace(raw));
  if (!parsed) return util::Fail(image_url_cc::Invalid(parsed.error().message()));
  CURLU* u = parsed->get();
  if (image_url_cc::Part(u, CURLUPART_SCHEME) != "https") {
    return util::Fail(image_url_cc::Invalid("image url must use https"));
  }
  if (origin.host.empty() || image_url_cc::Part(u, CURLUPART_HOST) != origin.host) {
    return util::Fail(image_url_cc::Invalid("unsupported image host"));
  }
  std::string path = image_url_cc::Part(u, CURLUPART_PATH);
  if (path.empty() || path == "/") return util::Fail(image_url_cc::Invalid("image path is empty"));
  for (CURLUPart extra : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    if (image_url_cc::Present(u, extra)) {
      return util::Fail(image_url_cc::Invalid("image url must not have user info, a query or a fragment"));
    }
  }
  if (!image_url_cc::IsImageServicePath(path)) {
    return util::Fail(image_url_cc::Invalid("image path must be /t/p/<size>/<file>"));
  }
  return ImageURL{origin.origin + path};
}

std::string ImageExt(std::string_view url_text) {
  auto parsed = image_url_cc::Parse(url_text);
  if (!parsed) return ".img";
  std::string ext = util::ToLower(util::ExtPath(image_url_cc::Part(parsed->get(), CURLUPART_PATH)));
  for (std::string_view known : {".png", ".svg", ".gif", ".jpg", ".jpeg", ".webp"}) {
    if (ext == known) return ext;
  }
  return ".img";
}

std::string CacheFileName(std::string_view url_text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(url_text.data(), url_text.size(), digest.data(), &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < size; ++i) {
    name.push_back(kHex[digest[i] >> 4]);
    name.push_back(kHex[digest[i] & 0x0f]);
  }
  return name + ImageExt(url_text);
}

}  // namespace media::imagecache
