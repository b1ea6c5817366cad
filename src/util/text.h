#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Unicode White_Space, as used for trimming and field splitting.
bool IsSpace(char32_t cp);

std::string_view TrimSpace(std::string_view s);
// TrimSpace as a text of its own.
std::string TrimmedCopy(std::string_view s);
// Splits around runs of white space; no empty fields.
std::vector<std::string_view> Fields(std::string_view s);
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Per-code-point simple case mappings, independent of the locale.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
std::string FoldCase(std::string_view s);
bool EqualFold(std::string_view a, std::string_view b);

// Strict decimal integers: an optional sign and digits only; no blanks, no
// fraction; a value out of range is not a number.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<int> ParseInt(std::string_view s);
// Digits only, no sign.
std::optional<uint64_t> ParseUint64(std::string_view s);

}  // namespace util
