#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mediaprobe::subtitle {

// What the text of a subtitle file tells about its languages.
// SecondaryLanguage is empty unless IsBilingual.
struct ContentAnalysis {
  std::string Language;
  std::string SecondaryLanguage;
  std::string ChineseVariant;
  bool IsBilingual = false;
  // The languages of the lines, most lines first.
  std::vector<std::string> Ranked;
};

// The language a title's Chinese keywords name ("中英" is zh, "英字" en...).
std::optional<std::string> InferLanguageFromSubtitleTitle(std::string_view title);

// The number of lines per detected language.
std::map<std::string, int> CollectLineLanguageCounts(std::string_view text);
// Languages by count, highest first; equal counts by code.
std::vector<std::string> SortedLanguagesByCount(const std::map<std::string, int>& counts);

// Main and second language, bilingual form and Chinese script of a text;
// `detected` is the statistical language of the whole text, if any.
ContentAnalysis AnalyzeContent(std::string_view text, const std::optional<std::string>& detected);

}  // namespace mediaprobe::subtitle
