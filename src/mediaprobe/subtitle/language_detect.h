#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mediaprobe::subtitle {

// The character classes of the script fallback, by fixed code-point ranges.
bool IsHanRune(char32_t cp);           // U+4E00..U+9FFF
bool IsLatinRune(char32_t cp);         // ASCII letters
bool IsJapaneseKanaRune(char32_t cp);  // U+3040..U+30FF
bool IsHangulRune(char32_t cp);        // U+AC00..U+D7AF

// "zh", "en", "ja" or "ko" for the statistical language of a text (after
// NormalizeDetectionText); nullopt when it is none of the four.
std::optional<std::string> DetectLanguage(std::string_view text);

// The script of a line: kana "ja", Hangul "ko" (the first found wins), else
// any Han "zh", else any Latin letter "en".
std::optional<std::string> DetectLanguageByScript(std::string_view line);

// DetectLanguage of a trimmed line, else its script.
std::optional<std::string> DetectLineLanguage(std::string_view line);

}  // namespace mediaprobe::subtitle
