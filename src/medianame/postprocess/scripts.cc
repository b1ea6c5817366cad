#include "medianame/postprocess/scripts.h"

#include <array>
#include <vector>

#include "medianame/chars.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::postprocess {
namespace {
namespace scripts_cc {

void AppendField(std::string& out, std::string_view field) {
  if (!out.empty()) out.push_back(' ');
  out.append(field);
}

bool IsLocalPackToken(std::string_view text) {
  if (text.empty()) return false;
  return Patterns().full_pack_token.Test(text) || text.find("音轨") != std::string_view::npos ||
         text.find("字幕") != std::string_view::npos;
}

// The local part without the pack words at its end ("某剧 全24集 国粤音轨").
std::string NormalizeMixedLocalTitle(std::string_view local) {
  std::vector<model::Token> tokens = tokenize::Tokenize(local);
  size_t keep = tokens.size();
  while (keep > 0 && IsLocalPackToken(tokens[keep - 1].Text)) --keep;
  std::string out;
  for (size_t i = 0; i < keep; ++i) {
    std::string_view t = Trim(tokens[i].Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out.empty() ? std::string(local) : out;
}

}  // namespace scripts_cc
}  // namespace

bool HasCJK(std::string_view text) { return ContainsCJK(text); }
bool HasLatin(std::string_view text) { return ContainsLatinLetter(text); }
bool IsPureLocalTitle(std::string_view text) { return HasCJK(text) && !HasLatin(text); }
bool IsPureForeignSearchTitle(std::string_view text) { return HasLatin(text) && !HasCJK(text); }
bool IsMixedSearchTitle(std::string_view text) { return HasLatin(text) && HasCJK(text); }

bool IsAllCapsLatinTitle(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return false;
  }
  // Every blank-separated field has a letter, and every letter is A..Z.
  bool any_field = false;
  bool in_field = false;
  bool letter = false;
  bool ok = true;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    if (util::IsSpace(cp)) {
      ok = ok && (!in_field || letter);
      in_field = false;
      letter = false;
      return;
    }
    any_field = true;
    in_field = true;
    if (!IsLetterRune(cp)) return;
    letter = true;
    ok = ok && cp >= 'A' && cp <= 'Z';
  });
  return any_field && ok && (!in_field || letter);
}

bool IsStandaloneNumericToken(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  bool digits = true;
  util::ForEachRune(t, [&](char32_t cp, size_t, size_t) { digits = digits && IsDigitRune(cp); });
  return digits;
}

std::string CompactCJKSpaces(std::string_view text) {
  // An ASCII character other than the blank is not local.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && c != ' ') return std::string(text);
  }
  std::string compact = util::ReplaceAll(text, " ", "");
  if (compact.empty()) return "";
  bool local = true;
  util::ForEachRune(compact, [&](char32_t cp, size_t, size_t) { local = local && IsCJKScriptRune(cp); });
  return local ? compact : std::string(text);
}

namespace {
namespace scripts_cc {

// A number field of a Latin title: "13", or dotted numbers, "4.20", "9.1".
bool IsNumberField(std::string_view field) {
  if (IsStandaloneNumericToken(field)) return true;
  const std::string_view t = Trim(field);
  if (t.size() < 3 || t.front() == '.' || t.back() == '.') return false;
  for (char c : t) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return t.find("..") == std::string_view::npos;
}

}  // namespace scripts_cc
}  // namespace

MixedTitle SplitMixedTitle(std::string_view title) {
  // With no Latin field no field is foreign: the whole title is local.
  if (!HasLatin(title)) {
    if (util::TrimSpace(title).empty()) return {"", std::string(title), ""};
    return {std::string(title), "", ""};
  }
  // Without CJK text only fields before the first Latin or number field are
  // local.
  if (!HasCJK(title)) {
    const std::string_view first = FirstPart(title, util::IsSpace);
    if (HasLatin(first) || scripts_cc::IsNumberField(first)) return {"", std::string(title), ""};
  }
  const std::vector<std::string_view> fields = util::Fields(title);
  // Per field its script, and whether the first later field with CJK or
  // Latin text has Latin (and no CJK); one pass from the right.
  enum : unsigned char { kCJK = 1, kLatin = 2, kLatinAhead = 4 };
  std::vector<unsigned char> marks(fields.size());
  bool latin = false;
  for (size_t i = fields.size(); i-- > 0;) {
    marks[i] = latin ? kLatinAhead : 0;
    if (HasCJK(fields[i])) {
      marks[i] |= kCJK;
      latin = false;
    } else if (HasLatin(fields[i])) {
      marks[i] |= kLatin;
      latin = true;
    }
  }
  std::string l;
  std::string f;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool foreign =
        (marks[i] & kLatin) ||
        (!(marks[i] & kCJK) && (((marks[i] & kLatinAhead) && scripts_cc::IsNumberField(fields[i])) || !f.empty()));
    scripts_cc::AppendField(foreign ? f : l, fields[i]);
  }
  if (l.empty()) return {"", std::string(title), ""};
  if (f.empty()) return {std::string(title), "", ""};
  std::string n = scripts_cc::NormalizeMixedLocalTitle(l);
  return {n, f, std::string(Trim(n + " " + f))};
}

std::string_view FirstPart(std::string_view text, bool (*is_break)(char32_t)) {
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    const util::Rune r = util::DecodeRune(text, pos);
    if (!is_break(r.cp)) {
      if (start == std::string_view::npos) start = pos;
    } else if (start != std::string_view::npos) {
      return text.substr(start, pos - start);
    }
    pos += r.len;
  }
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string StripLeadingNumber(std::string_view title) {
  std::array<std::string_view, 1> g;
  return Patterns().leading_number.Find(title, g) ? std::string(Trim(g[0])) : "";
}

std::string StripTrailingCJKNumber(std::string_view title) {
  // Without its blanks the title must open with a local character and close
  // with a digit.
  const size_t first = title.find_first_not_of(' ');
  if (first == std::string_view::npos || static_cast<unsigned char>(title[first]) < 0x80 ||
      !StartsWithAsciiDigit(title.substr(title.find_last_not_of(' ')))) {
    return "";
  }
  std::string compact = util::ReplaceAll(title, " ", "");
  std::array<std::string_view, 1> g;
  if (!Patterns().cjk_title_number.Find(compact, g)) return "";
  std::string_view digits = std::string_view(compact).substr(g[0].size());
  int n = 0;
  if (digits.size() > 3 || !ParseWhole(digits, &n) || n < 1 || n > 20) return "";
  return std::string(Trim(g[0]));
}

}  // namespace medianame::postprocess
