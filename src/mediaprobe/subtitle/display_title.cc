/*
 * Chooses short Chinese labels for scanned subtitles and decides when such a label may take the
 * place of an existing title. Both parts work on plain values and share no state.
 */
#include "mediaprobe/subtitle/display_title.h"

#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {
namespace display_title_cc {

constexpr std::string_view kReleaseGroupWord = "字幕组";

bool ContainsLanguageKeyword(std::string_view text) {
  for (std::string_view keyword : {"中字", "双字", "简中", "繁中", "中英", "简英", "繁英", "英字", "日字", "韩字",
                                   "中文", "英文", "日文", "韩文"}) {
    if (text.find(keyword) != std::string_view::npos) return true;
  }
  return false;
}

// "某某字幕组" is generic, but "某某字幕组 简中" is not, since it also names a language.
bool IsGenericReleaseTitle(std::string_view title) {
  title = util::TrimSpace(title);
  return !title.empty() && title.find(kReleaseGroupWord) != std::string_view::npos && !ContainsLanguageKeyword(title);
}

}  // namespace display_title_cc
}  // namespace

std::string BuildDisplayTitle(const model::SubtitleScanResult& r) {
  if (r.Language != "zh") return "";
  // Only English as second language has a bilingual label; simplified Chinese with Japanese falls
  // through to "简中".
  if (r.IsBilingual && r.SecondaryLanguage == "en") {
    if (r.ChineseVariant == "simplified") return "简英双字";
    if (r.ChineseVariant == "traditional") return "繁英双字";
    return "中英双字";
  }
  if (r.ChineseVariant == "simplified") return "简中";
  if (r.ChineseVariant == "traditional") return "繁中";
  return "";
}

bool ShouldReplaceTitle(std::string_view title, std::string_view label) {
  title = util::TrimSpace(title);
  if (title.empty()) return true;
  if (title.size() == 1 && title[0] >= '0' && title[0] <= '9') return true;
  // Only this case depends on the label. A blank or one-digit title gives true even when `label`
  // is empty, so the caller has to handle having nothing to put in its place.
  return display_title_cc::IsGenericReleaseTitle(title) && !label.empty();
}

}  // namespace mediaprobe::subtitle
