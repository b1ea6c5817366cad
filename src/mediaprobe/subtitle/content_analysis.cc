/*
 * Works out which languages a subtitle text holds by labelling it line by line and combining the
 * counts with a language detected for the whole text. AnalyzeContent normalizes the text, counts
 * and ranks the line languages, settles the main language, and only then looks for a second one,
 * since that is defined as differing from the main. The Chinese script is examined last, and only
 * when the main language is zh. A separate keyword lookup reads a language from a title.
 */
#include "mediaprobe/subtitle/content_analysis.h"

#include <algorithm>

#include "mediaprobe/lang/language_code.h"
#include "mediaprobe/subtitle/chinese_variant.h"
#include "mediaprobe/subtitle/detection_text.h"
#include "mediaprobe/subtitle/language_detect.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mediaprobe::subtitle {
namespace {
namespace content_analysis_cc {

int CountOf(const std::map<std::string, int>& counts, const std::string& code) {
  auto it = counts.find(code);
  return it == counts.end() ? 0 : it->second;
}

// One line in another language is enough in a text of up to 4 counted lines, but a longer one
// needs two: 1 of 4 passes, 1 of 5 does not.
bool IsLikelyBilingual(int candidate, int total) {
  if (total >= 2) return candidate >= 2 || total <= 4;
  return candidate == total;
}

}  // namespace content_analysis_cc
}  // namespace

std::optional<std::string> InferLanguageFromSubtitleTitle(std::string_view title) {
  title = util::TrimSpace(title);
  if (title.empty()) return std::nullopt;
  struct Group {
    std::vector<std::string_view> keywords;
    std::string_view code;
  };
  // Groups are tried in order and the first hit wins, so a title with both "中文" and "英文" gives zh.
  static const auto* groups = new std::vector<Group>{
      {{"字幕组", "中字", "双字", "简中", "繁中", "中英", "简英", "繁英", "中文"}, "zh"},
      {{"英字", "英文"}, "en"},
      {{"日字", "日文"}, "ja"},
      {{"韩字", "韩文"}, "ko"},
  };
  for (const Group& group : *groups) {
    for (std::string_view keyword : group.keywords) {
      if (title.find(keyword) != std::string_view::npos) return std::string(group.code);
    }
  }
  return std::nullopt;
}

std::map<std::string, int> CollectLineLanguageCounts(std::string_view text) {
  std::map<std::string, int> counts;
  for (const std::string& line : util::Split(text, "\n")) {
    // Lines without a detected language are left out, so the counts can add up to less than the
    // number of lines.
    if (auto code = DetectLineLanguage(line)) ++counts[lang::NormalizeLanguageCode(*code)];
  }
  return counts;
}

std::vector<std::string> SortedLanguagesByCount(const std::map<std::string, int>& counts) {
  std::vector<std::pair<std::string, int>> entries(counts.begin(), counts.end());
  // The map hands over its entries in code order and the stable sort keeps that order for ties: en
  // 3, ja 3, zh 5 becomes zh, en, ja.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> codes;
  for (auto& [code, count] : entries) codes.push_back(code);
  return codes;
}

ContentAnalysis AnalyzeContent(std::string_view text, const std::optional<std::string>& detected) {
  ContentAnalysis out;
  std::string normalized = NormalizeDetectionText(text);
  if (normalized.empty()) return out;

  std::map<std::string, int> counts = CollectLineLanguageCounts(normalized);
  int han = 0;
  int latin = 0;
  util::ForEachRune(normalized, [&](char32_t cp, size_t, size_t) {
    han += IsHanRune(cp) ? 1 : 0;
    latin += IsLatinRune(cp) ? 1 : 0;
  });
  std::vector<std::string> ranked = SortedLanguagesByCount(counts);
  out.Ranked = ranked;

  out.Language = lang::NormalizeLanguageCode(detected.value_or(""));
  if (out.Language.empty() && !ranked.empty()) out.Language = ranked.front();
  // Chinese and English lines together make zh the main language, even against `detected` or a
  // larger English count. With en 7 and zh 3, zh is main and en, with its 7 lines, becomes the
  // second language.
  if (content_analysis_cc::CountOf(counts, "zh") > 0 && content_analysis_cc::CountOf(counts, "en") > 0 && han > 0 &&
      latin > 0) {
    out.Language = "zh";
  }

  int total = 0;
  for (const auto& [code, count] : counts) total += count;
  auto second = std::find_if(ranked.begin(), ranked.end(), [&](const std::string& c) { return c != out.Language; });
  if (second != ranked.end() &&
      content_analysis_cc::IsLikelyBilingual(content_analysis_cc::CountOf(counts, *second), total)) {
    out.IsBilingual = true;
    out.SecondaryLanguage = *second;
  }
  // Catches lines that mix both scripts, which count for one language each and may leave no second
  // one in the ranking. Six Latin letters are needed: "你好 Hello" has 5 and stays monolingual, "你好
  // Thanks" has 6.
  if (!out.IsBilingual && out.Language == "zh" && han > 0 && latin >= 6) {
    out.IsBilingual = true;
    out.SecondaryLanguage = "en";
  }
  if (out.Language == "zh") out.ChineseVariant = DetectChineseVariant(normalized);
  return out;
}

}  // namespace mediaprobe::subtitle
