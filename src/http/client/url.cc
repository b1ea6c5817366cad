/*
 * Escapes query text byte by byte and strips URLs for display, leaving the parsing to libcurl's
 * URL API.
 */
#include "http/client/url.h"

#include <curl/curl.h>

#include <memory>

namespace http::client {
namespace {
namespace url_cc {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// libcurl allocates the text, so it is copied and then released with curl_free. A part that the
// URL lacks is reported as an error and becomes "".
std::string Part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace url_cc
}  // namespace

std::string QueryEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: "é" in UTF-8 gives
  // "%C3%A9".
  for (unsigned char c : value) {
    if (url_cc::IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string RedactURL(std::string_view url) {
  std::unique_ptr<CURLU, url_cc::UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return "<invalid url>";
  std::string out = url_cc::Part(u.get(), CURLUPART_SCHEME) + "://" + url_cc::Part(u.get(), CURLUPART_HOST);
  std::string port = url_cc::Part(u.get(), CURLUPART_PORT);
  if (!port.empty()) out += ":" + port;
  return out + url_cc::Part(u.get(), CURLUPART_PATH);
}

}  // namespace http::client
