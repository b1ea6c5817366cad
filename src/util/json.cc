/*
 * Writes and reads JSON around the nlohmann library. On the way out, whole-valued doubles are
 * turned into integers in a copy, and the HTML form then escapes the finished text. On the way in,
 * ParseJson scans the raw text for NUL and depth before parsing, and turns exceptions into errors.
 * RepairJsonText is a separate step that ParseJson does not run, so it has to be applied
 * beforehand.
 */
#include "util/json.h"

#include <cmath>
#include <optional>

#include "util/utf8.h"

namespace util {
namespace {
namespace json_cc {

// Finds out whether FixNumbers would change anything, so both must use the same condition.
bool NeedsNumberFix(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: {
      double d = v.get<double>();
      return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& item : v) {
        if (NeedsNumberFix(item)) return true;
      }
      return false;
    default:
      return false;
  }
}

void FixNumbers(Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: {
      double d = v.get<double>();
      // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow: 3.0 becomes
      // 3, while 1e15 stays a double.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) v = static_cast<int64_t>(d);
      return;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (auto& item : v) FixNumbers(item);
      return;
    default:
      return;
  }
}

// True when arrays and objects nest deeper than kMaxJsonDepth outside of
// strings. Decides before the recursive parser runs.
bool TooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      // Stray closers can take the count below zero; the parser stops at the first of them, so it
      // never descends into what follows.
      --depth;
    }
  }
  return false;
}

// The UTF-16 unit of the four hexadecimal digits at `pos`, if there are four.
std::optional<char32_t> HexUnit(std::string_view text, size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  char32_t unit = 0;
  for (char c : text.substr(pos, 4)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    // Each digit shifts the earlier ones up four bits: "d83d" goes 0xd, 0xd8, 0xd83, 0xd83d.
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return unit;
}

bool IsHighSurrogate(std::optional<char32_t> unit) { return unit && *unit >= 0xD800 && *unit <= 0xDBFF; }
bool IsLowSurrogate(std::optional<char32_t> unit) { return unit && *unit >= 0xDC00 && *unit <= 0xDFFF; }

// Whether the text is ill-formed UTF-8 or holds a \u escape of a surrogate.
bool MayNeedRepair(std::string_view text) {
  if (!IsValidUtf8(text)) return true;
  // A rough test: valid pairs and an escaped backslash before "ud83d" also hit. That costs only
  // the full walk, which copies them unchanged.
  for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
    if (IsHighSurrogate(HexUnit(text, at + 2)) || IsLowSurrogate(HexUnit(text, at + 2))) return true;
  }
  return false;
}

}  // namespace json_cc
}  // namespace

std::string RepairJsonText(std::string_view text) {
  if (!json_cc::MayNeedRepair(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      Rune rune = DecodeRune(text, i);
      // A genuine U+FFFD takes three bytes, so a length of 1 marks an ill-formed byte.
      if (rune.cp == kReplacementChar && rune.len == 1) {
        AppendRune(out, kReplacementChar);
      } else {
        out.append(text.substr(i, rune.len));
      }
      i += rune.len;
      continue;
    }
    // Only real delimiters arrive here, as escaped quotes are consumed together with their
    // backslash below.
    if (c == '"') in_string = !in_string;
    if (!in_string || c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (text[i + 1] != 'u') {
      // Another escape: its character is kept with it, so that \" does
      // not end the string; a byte past ASCII is read as such next.
      out.push_back(c);
      ++i;
      if (static_cast<unsigned char>(text[i]) < 0x80) out.push_back(text[i++]);
      continue;
    }
    std::optional<char32_t> unit = json_cc::HexUnit(text, i + 2);
    // The high-half test comes first for a reason: it proves six characters exist at i, without
    // which substr(i + 6) could throw.
    const bool pair = json_cc::IsHighSurrogate(unit) && text.substr(i + 6, 2) == "\\u" &&
                      json_cc::IsLowSurrogate(json_cc::HexUnit(text, i + 8));
    if (pair) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (json_cc::IsHighSurrogate(unit) || json_cc::IsLowSurrogate(unit)) {
      out += "\\ufffd";
      i += 6;
    } else {
      // An ordinary or malformed escape: its digits follow as plain characters, and bad ones are
      // left for the parser to refuse.
      out.append(text.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

std::string DumpJson(const Json& value) {
  constexpr auto kReplace = Json::error_handler_t::replace;
  // The tree is copied only when a number has to change.
  if (!json_cc::NeedsNumberFix(value)) return value.dump(-1, ' ', false, kReplace);
  Json copy = value;
  json_cc::FixNumbers(copy);
  return copy.dump(-1, ' ', false, kReplace);
}

std::string DumpJsonHTMLEscaped(const Json& value) {
  std::string json = DumpJson(value);
  std::string out;
  out.reserve(json.size());
  // Outside strings JSON has none of these three characters, so replacing them throughout the text
  // keeps it valid and its values the same.
  for (char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Result<Json> ParseJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Fail(kErrJsonHoldsNul);
  // Has to precede the parse, whose result would already be nested too deep for recursive walks
  // such as FixNumbers.
  if (json_cc::TooDeep(text)) return Fail(kErrJsonTooDeep);
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(std::string(e.what()));
  }
}

}  // namespace util
