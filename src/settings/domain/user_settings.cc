/*
 * Holds the rules for language values: which ones are offered, which are accepted and what a blank
 * one becomes.
 */
#include "settings/domain/user_settings.h"

#include "util/config.h"
#include "util/text.h"

namespace settings::domain {

const std::vector<std::string>& SupportedTMDBLanguages() {
  static const std::vector<std::string> languages{"zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"};
  return languages;
}

// Checks length and characters only: "fr-FR" passes although it is not offered, while "zh_CN"
// fails on its underscore.
bool IsLanguageTag(std::string_view language) {
  if (language.empty() || language.size() > 35) return false;
  for (char c : language) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string NormalizeTMDBLanguage(std::string_view language) {
  std::string_view trimmed = util::TrimSpace(language);
  return trimmed.empty() ? "zh-CN" : std::string(trimmed);
}

// A blank configured language also ends up as "zh-CN".
std::string DefaultTMDBLanguage() { return NormalizeTMDBLanguage(util::GetConfig().TMDB.Language); }

}  // namespace settings::domain
