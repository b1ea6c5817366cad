/*
 * Splits a request target into path and query, decodes both, and looks headers up without regard
 * to case. The cuts at '?', '&' and '=' come before decoding, so an encoded separator stays inside
 * its key or value.
 */
#include "http/request.h"

#include <algorithm>
#include <cctype>

#include "util/percent_decode.h"

namespace http {
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

std::string Request::HeaderValue(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Request::SetTarget(std::string_view text) {
  target = std::string(text);
  size_t question = text.find('?');
  path = DecodeURL(text.substr(0, question), false);
  params.clear();
  if (question != std::string_view::npos) params = ParseQuery(text.substr(question + 1));
}

std::string DecodeURL(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    // The bound makes sure two characters follow: in "%41" the digits 4 and 1 give 65, 'A', while
    // in "%4" it fails and the '%' is copied.
    if (ch == '%' && i + 2 < text.size()) {
      int high = util::HexDigit(text[i + 1]);
      int low = util::HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_as_space && ch == '+' ? ' ' : ch);
  }
  return out;
}

Params ParseQuery(std::string_view query) {
  Params out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view field = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (field.empty()) continue;
    size_t eq = field.find('=');
    std::string_view key = field.substr(0, eq);
    // A field without '=' gets an empty value. Only the first '=' splits, so "a=b=c" gives key "a"
    // and value "b=c".
    std::string_view value = eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
    out.emplace(DecodeURL(key, true), DecodeURL(value, true));
  }
  return out;
}

}  // namespace http
