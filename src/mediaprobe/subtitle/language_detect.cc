/*
 * Names the language of a text as one of four codes, first by CLD2's statistics and, for single
 * lines, then by the characters used. DetectLineLanguage joins the two: it falls back to
 * DetectLanguageByScript when DetectLanguage finds none of the four. The character tests are plain
 * range checks that other code can use for its own counting.
 */
#include "mediaprobe/subtitle/language_detect.h"

// The CLD2 header uses the C standard I/O types without including them.
#include <cld2/public/compact_lang_det.h>

#include <cstdio>

#include "mediaprobe/subtitle/detection_text.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mediaprobe::subtitle {
namespace {
namespace language_detect_cc {

// Only the four languages the system labels count; CLD2's top three
// candidates are read in order for the first of them.
std::optional<std::string> OneOfFour(CLD2::Language language) {
  // Both Chinese scripts give zh, so the script has to be found separately, as
  // DetectChineseVariant does.
  switch (language) {
    case CLD2::CHINESE:
    case CLD2::CHINESE_T:
      return "zh";
    case CLD2::ENGLISH:
      return "en";
    case CLD2::JAPANESE:
      return "ja";
    case CLD2::KOREAN:
      return "ko";
    default:
      return std::nullopt;
  }
}

}  // namespace language_detect_cc
}  // namespace

bool IsHanRune(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FFF; }
bool IsLatinRune(char32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }
bool IsJapaneseKanaRune(char32_t cp) { return cp >= 0x3040 && cp <= 0x30FF; }
bool IsHangulRune(char32_t cp) { return cp >= 0xAC00 && cp <= 0xD7AF; }

std::optional<std::string> DetectLanguage(std::string_view text) {
  // CLD2 expects well-formed UTF-8, and normalizing passes invalid bytes through, so the text is
  // sanitized last. A text of headers alone ends up empty and has no language.
  std::string normalized = util::SanitizeUtf8(NormalizeDetectionText(text));
  if (normalized.empty()) return std::nullopt;
  CLD2::Language top[3];
  int percent[3];
  int text_bytes = 0;
  bool reliable = false;
  // `true` marks the input as plain text, so it is not parsed as HTML. The percentages and the
  // reliability flag are filled in but not consulted: a candidate counts by its rank alone.
  CLD2::DetectLanguageSummary(normalized.data(), static_cast<int>(normalized.size()), true, top, percent, &text_bytes,
                              &reliable);
  for (CLD2::Language language : top) {
    if (auto code = language_detect_cc::OneOfFour(language)) return code;
  }
  return std::nullopt;
}

std::optional<std::string> DetectLanguageByScript(std::string_view line) {
  bool han = false;
  bool latin = false;
  std::optional<std::string> found;
  util::ForEachRune(line, [&](char32_t cp, size_t, size_t) {
    // Returning here only skips the remaining characters' work; the walk itself goes on.
    if (found) return;
    if (IsJapaneseKanaRune(cp)) found = "ja";
    if (IsHangulRune(cp)) found = "ko";
    // Han alone does not settle the answer, since Japanese uses it too: "日本語です" starts with Han
    // but becomes ja at "で".
    han = han || IsHanRune(cp);
    latin = latin || IsLatinRune(cp);
  });
  if (found) return found;
  if (han) return "zh";
  if (latin) return "en";
  return std::nullopt;
}

std::optional<std::string> DetectLineLanguage(std::string_view line) {
  line = util::TrimSpace(line);
  if (line.empty()) return std::nullopt;
  if (auto code = DetectLanguage(line)) return code;
  // Reached also when CLD2 recognized some other language: a line whose candidates are all outside
  // the four still counts as en if it has Latin letters but no kana, Hangul or Han.
  return DetectLanguageByScript(line);
}

}  // namespace mediaprobe::subtitle
