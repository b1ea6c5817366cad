/*
 * Trims, splits, joins, replaces, changes case and parses integers in UTF-8 text. Work on whole
 * characters goes through ForEachRune, which hands over the code point, its byte position and its
 * byte length, while separators and digits are matched as bytes. TrimSpace and Fields return views
 * into their input, so that text must outlive the results; the other string functions return
 * copies.
 */
#include "util/text.h"

#include <unicode/uchar.h>

#include <charconv>
#include <limits>

#include "util/utf8.h"

namespace util {

bool IsSpace(char32_t cp) {
  // Tab to carriage return is 9 to 13, so line feed, vertical tab and form feed count too; ASCII
  // skips the ICU lookup.
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

std::string TrimmedCopy(std::string_view s) { return std::string(TrimSpace(s)); }

std::string_view TrimSpace(std::string_view s) {
  // A byte of 0x80 or more may belong to a multi-byte space such as U+3000, so it is not plain and
  // forces the full scan; two plain ends leave nothing to trim.
  auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !IsSpace(static_cast<unsigned char>(c)); };
  if (s.empty() || (plain(s.front()) && plain(s.back()))) return s;
  size_t begin = 0;
  size_t end = 0;
  bool found = false;
  ForEachRune(s, [&](char32_t cp, size_t pos, size_t len) {
    if (IsSpace(cp)) return;
    if (!found) begin = pos, found = true;
    end = pos + len;
  });
  return found ? s.substr(begin, end - begin) : std::string_view();
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = std::string_view::npos;
  ForEachRune(s, [&](char32_t cp, size_t pos, size_t) {
    if (IsSpace(cp)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
  });
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    ForEachRune(s, [&](char32_t, size_t pos, size_t len) { out.emplace_back(s.substr(pos, len)); });
    return out;
  }
  size_t pos = 0;
  for (;;) {
    size_t next = s.find(sep, pos);
    if (next == std::string_view::npos) break;
    out.emplace_back(s.substr(pos, next - pos));
    pos = next + sep.size();
  }
  // What follows the last separator is added even when empty: a,,b split at a comma gives a, an
  // empty part and b, and an empty text gives one empty part.
  out.emplace_back(s.substr(pos));
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t next = s.find(from, pos);
    if (next == std::string_view::npos) break;
    out.append(s.substr(pos, next - pos)).append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // aaa with aa replaced by b gives ba.
    pos = next + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

namespace {
namespace text_cc {

template <typename Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  ForEachRune(s, [&](char32_t cp, size_t pos, size_t len) {
    // A real U+FFFD takes three bytes in UTF-8, so one that is a single byte long marks a
    // malformed byte, which is copied unchanged.
    if (cp == kReplacementChar && len == 1) {
      out.append(s.substr(pos, len));
      return;
    }
    char32_t mapped = cp < 0x80 ? map.ascii(cp) : static_cast<char32_t>(map.unicode(static_cast<UChar32>(cp)));
    if (mapped == cp) {
      out.append(s.substr(pos, len));
    } else {
      AppendRune(out, mapped);
    }
  });
  return out;
}

struct Lower {
  static char32_t ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
  static UChar32 unicode(UChar32 c) { return u_tolower(c); }
};
struct Upper {
  static char32_t ascii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
  static UChar32 unicode(UChar32 c) { return u_toupper(c); }
};
struct Fold {
  static char32_t ascii(char32_t c) { return Lower::ascii(c); }
  static UChar32 unicode(UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }
};

}  // namespace text_cc
}  // namespace

std::string ToLower(std::string_view s) { return text_cc::MapRunes(s, text_cc::Lower{}); }
std::string ToUpper(std::string_view s) { return text_cc::MapRunes(s, text_cc::Upper{}); }
std::string FoldCase(std::string_view s) { return text_cc::MapRunes(s, text_cc::Fold{}); }
// Folding also equates letters that lower case keeps apart, such as σ and ς; being one to one, it
// does not match ß with ss.
bool EqualFold(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::optional<int64_t> ParseInt64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  auto magnitude = ParseUint64(s);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative range reaches one further: -9223372036854775808 has a magnitude of kMax + 1,
    // which unsigned negation maps to itself and the cast to the minimum.
    if (*magnitude > kMax + 1) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

std::optional<int> ParseInt(std::string_view s) {
  auto v = ParseInt64(s);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*v);
}

std::optional<uint64_t> ParseUint64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // ParseInt64 strips one sign before it calls here, so +-5 fails on the second.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace util
