#include "medianame/tokenize/tokenize.h"

#include <array>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::tokenize {
namespace {
namespace tokenize_cc {

struct JoinPatterns {
  Pattern channel_layout{R"(^(?:2-0|5-1|7-1)$)"};
  Pattern leading_pair{R"(^\d{1,2}-\d{1,2}$)"};
  // "No.7", "Vol.1" inside a name: the number of an entry or a volume.
  Pattern numbered_entry{R"((?i)^(?:no|vol)-\d{1,3}$)"};
  Pattern episode_range{R"(^(?:\d{1,3}\s*[-~]\s*\d{1,3}(?:集)?|\d{1,4}\s*[-~]\s*\d{1,4}集)$)"};
  // S01E01-E02, and E1-S6E2 after a season written apart.
  Pattern season_episode_range{R"((?i)^(?:s\d{1,4}e\d{1,5}-e\d{1,4}|e\d{1,4}-s\d{1,4}e\d{1,4})$)"};
};

const JoinPatterns& Joins() {
  static const JoinPatterns* patterns = new JoinPatterns;
  return *patterns;
}

// Each byte as the word scan sees it: part of a word, an ASCII separator
// (punctuation that splits words, and blanks), or the lead byte of a
// character that may be a separator. Every separator past ASCII opens with
// C2 or E1..E3 (blanks, CJK marks and brackets) or EF (full-width marks); any
// other byte belongs to a word, as does an invalid byte, which decodes as
// U+FFFD.
enum ByteClass : uint8_t { kWordByte, kAsciiSeparator, kMaySeparate };
constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> table{};
  for (char c : std::string_view("()+,-./:;[\\]_{|}\t\n\v\f\r ")) {
    table[static_cast<unsigned char>(c)] = kAsciiSeparator;
  }
  for (unsigned char lead : {0xC2, 0xE1, 0xE2, 0xE3, 0xEF}) table[lead] = kMaySeparate;
  return table;
}();

// One word between separators: its text and byte offsets.
struct Word {
  std::string_view text;
  int start = 0;
  int end = 0;
};

// Calls f on each word of the text until f returns false.
template <typename F>
void ForEachWord(std::string_view text, F f) {
  int start = -1;
  for (size_t pos = 0; pos < text.size();) {
    const ByteClass kind = kByteClasses[static_cast<unsigned char>(text[pos])];
    if (kind == kWordByte) {
      if (start < 0) start = static_cast<int>(pos);
      ++pos;
      while (pos < text.size() && kByteClasses[static_cast<unsigned char>(text[pos])] == kWordByte) ++pos;
      continue;
    }
    bool separator = true;
    size_t len = 1;
    if (kind == kMaySeparate) {
      const util::Rune r = util::DecodeRune(text, pos);
      separator = IsSeparator(r.cp);
      len = r.len;
    }
    if (separator) {
      if (start >= 0 && !f(Word{text.substr(start, pos - start), start, static_cast<int>(pos)})) return;
      start = -1;
    } else if (start < 0) {
      start = static_cast<int>(pos);
    }
    pos += len;
  }
  if (start >= 0) f(Word{text.substr(start), start, static_cast<int>(text.size())});
}

// The one token that neighbours a and b form, if they form one; `first`
// tells that a is the text's first word. A joined text that differs from the
// bytes spanned is kept in *buffer.
bool Join(std::string_view text, const Word& a, const Word& b, bool first, std::string* buffer, Word* joined) {
  const JoinPatterns& joins = Joins();
  std::string_view gap = text.substr(a.end, b.start - a.end);
  // The dot joins are of short tokens.
  if (gap == "." && a.text.size() <= 3 && b.text.size() <= 3) {
    std::string pair = std::string(a.text) + "-" + std::string(b.text);
    if ((a.text.size() <= 2 && b.text.size() <= 2 &&
         (joins.channel_layout.Test(pair) || (first && joins.leading_pair.Test(pair)))) ||
        (!first && joins.numbered_entry.Test(pair))) {
      *joined = Word{text.substr(a.start, b.end - a.start), a.start, b.end};
      return true;
    }
  }
  // Across a spaced or underscored hyphen only numbers of one width that
  // run upward form a range: "01 - 12" does, "Show 2 - 03" and "86 - 01" (a
  // title, then its episode) do not. Both ranges need a digit on either side.
  bool same_width = gap == "-" || (a.text.size() == b.text.size() && !(b.text < a.text));
  if (gap.find('-') != std::string_view::npos && same_width && ContainsAsciiDigit(a.text) &&
      ContainsAsciiDigit(b.text)) {
    *buffer = std::string(a.text) + "-" + std::string(b.text);
    std::string_view trimmed = Trim(*buffer);
    if (joins.episode_range.Test(trimmed) || joins.season_episode_range.Test(trimmed)) {
      *joined = Word{*buffer, a.start, b.end};
      return true;
    }
  }
  return false;
}

}  // namespace tokenize_cc
}  // namespace

bool IsSeparator(char32_t cp) {
  if (cp < 0x80) return tokenize_cc::kByteClasses[cp] == tokenize_cc::kAsciiSeparator;
  switch (cp) {
    case U'、':
    case U'（':
    case U'）':
    case U'，':
    case U'：':
    case U'；':
    case U'／':
    case U'｜':
      return true;
    default:
      break;
  }
  if (cp >= 0x300A && cp <= 0x3011) return true;
  // Past ASCII, White_Space holds only U+0085, U+00A0, U+1680, U+2000..U+205F
  // and U+3000.
  if (cp != 0x85 && cp != 0xA0 && cp != 0x1680 && (cp < 0x2000 || cp > 0x205F) && cp != 0x3000) {
    return false;
  }
  return util::IsSpace(cp);
}

void ForEachToken(std::string_view text, TokenVisitor visit, void* state) {
  // Joins only merge neighbours: each word waits for the next to see whether
  // the two form one token.
  tokenize_cc::Word pending;
  bool has_pending = false;
  bool pending_first = false;
  bool first = true;
  std::string buffer;
  bool go_on = true;
  tokenize_cc::ForEachWord(text, [&](const tokenize_cc::Word& w) {
    const bool is_first = first;
    first = false;
    if (!has_pending) {
      pending = w;
      has_pending = true;
      pending_first = is_first;
      return true;
    }
    tokenize_cc::Word joined;
    if (tokenize_cc::Join(text, pending, w, pending_first, &buffer, &joined)) {
      has_pending = false;
      go_on = visit(state, joined.text, joined.start, joined.end);
      return go_on;
    }
    go_on = visit(state, pending.text, pending.start, pending.end);
    pending = w;
    pending_first = false;
    return go_on;
  });
  if (go_on && has_pending) visit(state, pending.text, pending.start, pending.end);
}

namespace {
namespace tokenize_cc {

// "１５８": a token of full-width digits only reads as its ASCII digits; its
// offsets still span the full-width bytes.
std::string TokenText(std::string_view t) {
  constexpr std::string_view kWideZero = "\xEF\xBC\x90";  // U+FF10
  if (t.empty() || t.size() % kWideZero.size() != 0 || t[0] != kWideZero[0]) return std::string(t);
  std::string digits;
  for (size_t i = 0; i < t.size(); i += kWideZero.size()) {
    const unsigned char last = static_cast<unsigned char>(t[i + 2]);
    if (t.substr(i, 2) != kWideZero.substr(0, 2) || last < 0x90 || last > 0x99) return std::string(t);
    digits.push_back(static_cast<char>('0' + (last - 0x90)));
  }
  return digits;
}

}  // namespace tokenize_cc
}  // namespace

std::vector<model::Token> Tokenize(std::string_view text) {
  std::vector<model::Token> tokens;
  tokens.reserve(16);
  ForEachToken(text, [&](std::string_view t, int start, int end) {
    tokens.push_back({tokenize_cc::TokenText(t), start, end});
    return true;
  });
  return tokens;
}

std::string NormalizeTitle(std::string_view text) {
  std::string out;
  ForEachToken(text, [&](std::string_view token, int, int) {
    std::string_view t = Trim(token);
    if (t.empty()) return true;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
    return true;
  });
  return out;
}

}  // namespace medianame::tokenize
