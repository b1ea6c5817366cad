#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Objects keep their keys in insertion order, so records serialise with
// their keys in the order their writers give.
using Json = nlohmann::ordered_json;

// Compact JSON text. Integral doubles are written without ".0" and invalid
// UTF-8 is replaced instead of throwing.
std::string DumpJson(const Json& value);

// DumpJson with "<", ">" and "&" written as \u003c, \u003e and \u0026, so the
// text is safe inside HTML and event streams.
std::string DumpJsonHTMLEscaped(const Json& value);

// Arrays and objects nested deeper than this are refused by ParseJson, so a
// hostile body cannot exhaust the stack of the parser or of later walks.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr ErrorId kErrJsonTooDeep{"JSON nesting is deeper than 64"};

// JSON never holds a raw NUL; the parser would take one for the end of its
// input and read only the text before it.
inline constexpr ErrorId kErrJsonHoldsNul{"JSON text holds a NUL byte"};

// Parses a whole JSON text, by its length; fails with kErrJsonTooDeep beyond
// kMaxJsonDepth and with kErrJsonHoldsNul on a NUL anywhere in it.
Result<Json> ParseJson(std::string_view text);

// The text with each lone surrogate escape of its strings (\ud83d without
// its low half, or a low half alone) written as \ufffd and each ill-formed
// UTF-8 byte as U+FFFD, so that one odd character does not refuse the whole
// text; everything else is kept as it is. For texts of outside services.
std::string RepairJsonText(std::string_view text);

// An array for a list: never null, "[]" when empty.
template <typename List>
Json JsonArray(const List& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

}  // namespace util
