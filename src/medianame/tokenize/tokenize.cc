#include "medianame/tokenize/tokenize.h"

#include <array>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::tokenize {
namespace {

struct JoinPatterns {
  Pattern channel_layout{R"(^(?:2-0|5-1|7-1)$)"};
  Pattern leading_pair{R"(^\d{1,2}-\d{1,2}$)"};
  Pattern episode_range{R"(^(?:\d{1,3}\s*[-~]\s*\d{1,3}(?:集)?|\d{1,4}\s*[-~]\s*\d{1,4}集)$)"};
  Pattern season_episode_range{R"((?i)^s\d{1,2}e\d{1,4}-e\d{1,4}$)"};
};

const JoinPatterns& Joins() {
  static const JoinPatterns* patterns = new JoinPatterns;
  return *patterns;
}

// The ASCII separators: punctuation that splits words, and blanks.
constexpr std::array<bool, 128> kAsciiSeparator = [] {
  std::array<bool, 128> table{};
  for (char c : std::string_view("()+,-./:;[\\]_{|}\t\n\v\f\r ")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

std::vector<model::Token> RawTokens(std::string_view text) {
  std::vector<model::Token> out;
  out.reserve(16);
  int start = -1;
  util::ForEachRune(text, [&](char32_t cp, size_t pos, size_t len) {
    // An invalid byte decodes as U+FFFD and counts as a word character.
    if (IsSeparator(cp)) {
      if (start >= 0) out.push_back({std::string(text.substr(start, pos - start)), start, static_cast<int>(pos)});
      start = -1;
    } else if (start < 0) {
      start = static_cast<int>(pos);
    }
  });
  if (start >= 0) {
    out.push_back({std::string(text.substr(start)), start, static_cast<int>(text.size())});
  }
  return out;
}

}  // namespace

bool IsSeparator(char32_t cp) {
  if (cp < 0x80) return kAsciiSeparator[cp];
  switch (cp) {
    case U'、':
    case U'（':
    case U'）':
    case U'，':
    case U'：':
    case U'；':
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

std::vector<model::Token> Tokenize(std::string_view text) {
  const JoinPatterns& joins = Joins();
  std::vector<model::Token> tokens = RawTokens(text);
  // Joins only merge neighbours, so the tokens are compacted in place.
  size_t kept = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i + 1 < tokens.size()) {
      const model::Token& a = tokens[i];
      const model::Token& b = tokens[i + 1];
      std::string_view gap = text.substr(a.End, b.Start - a.End);
      // Both dot joins are of one- or two-character tokens.
      if (gap == "." && a.Text.size() <= 2 && b.Text.size() <= 2) {
        std::string pair = a.Text + "-" + b.Text;
        if (joins.channel_layout.Test(pair) || (i == 0 && joins.leading_pair.Test(pair))) {
          tokens[kept++] = {a.Text + "." + b.Text, a.Start, b.End};
          ++i;
          continue;
        }
      }
      // Across a spaced or underscored hyphen only numbers of one width form
      // a range: "01 - 12" does, "Show 2 - 03" does not. Both ranges need a
      // digit on either side.
      bool same_width = gap == "-" || a.Text.size() == b.Text.size();
      if (gap.find('-') != std::string_view::npos && same_width && ContainsAsciiDigit(a.Text) &&
          ContainsAsciiDigit(b.Text)) {
        std::string pair = a.Text + "-" + b.Text;
        std::string_view trimmed = Trim(pair);
        if (joins.episode_range.Test(trimmed) || joins.season_episode_range.Test(trimmed)) {
          tokens[kept++] = {std::move(pair), a.Start, b.End};
          ++i;
          continue;
        }
      }
    }
    if (kept != i) tokens[kept] = std::move(tokens[i]);
    ++kept;
  }
  tokens.resize(kept);
  return tokens;
}

std::string NormalizeTitle(std::string_view text) {
  std::string out;
  for (const model::Token& token : Tokenize(text)) {
    std::string_view t = Trim(token.Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out;
}

}  // namespace medianame::tokenize
