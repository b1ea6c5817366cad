#include "settings/domain/user_settings.h"

#include "util/config.h"
#include "util/text.h"

namespace settings::domain {

const std::vector<std::string>& SupportedTMDBLanguages() {
  static const std::vector<std::string> languages{"zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"};
  return languages;
}

std::string NormalizeTMDBLanguage(std::string_view language) {
  std::string_view trimmed = util::TrimSpace(language);
  return trimmed.empty() ? "zh-CN" : std::string(trimmed);
}

std::string DefaultTMDBLanguage() { return NormalizeTMDBLanguage(util::GetConfig().TMDB.Language); }

}  // namespace settings::domain
