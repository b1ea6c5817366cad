/*
 * Maps language codes in varied spellings to short codes. Both normalizing functions ask
 * LookupLanguageAlias first and differ in what they do with a code the alias table lacks: one
 * passes it on, the other accepts only two letters.
 */
#include "mediaprobe/lang/language_code.h"

#include <unordered_map>

#include "util/text.h"

namespace mediaprobe::lang {
namespace {
namespace language_code_cc {

const std::unordered_map<std::string_view, std::string_view>& AliasTable() {
  // Allocated once and never freed, so the table stays usable even while other static objects are
  // destroyed at exit.
  static const auto* table = new std::unordered_map<std::string_view, std::string_view>{
      {"zh", "zh"}, {"zho", "zh"}, {"chi", "zh"}, {"chs", "zh"},  {"cht", "zh"}, {"cn", "zh"},
      {"sc", "zh"}, {"tc", "zh"},  {"gb", "zh"},  {"big5", "zh"}, {"en", "en"},  {"eng", "en"},
      {"ja", "ja"}, {"jpn", "ja"}, {"jp", "ja"},  {"ko", "ko"},   {"kor", "ko"},
  };
  return *table;
}

std::string LowerTrim(std::string_view code) { return std::string(util::TrimSpace(util::ToLower(code))); }

// Tests lower case only, so the caller must pass lowered text.
bool IsAsciiLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace language_code_cc
}  // namespace

std::optional<std::string> LookupLanguageAlias(std::string_view code) {
  std::string key = language_code_cc::LowerTrim(code);
  if (key.empty()) return std::nullopt;
  auto it = language_code_cc::AliasTable().find(key);
  if (it == language_code_cc::AliasTable().end()) return std::nullopt;
  return std::string(it->second);
}

std::string NormalizeLanguageCode(std::string_view code) {
  if (auto alias = LookupLanguageAlias(code)) return *alias;
  return language_code_cc::LowerTrim(code);
}

std::string NormalizeISO6391LanguageCode(std::string_view code) {
  std::string lowered = language_code_cc::LowerTrim(code);
  std::string_view kept = lowered;
  // Without a separator the whole text is kept. "pt_BR" gives "pt", "jpn" becomes "ja" through the
  // alias table, and "fra" ends as "".
  kept = kept.substr(0, kept.find_first_of("-_"));
  if (auto alias = LookupLanguageAlias(kept)) return *alias;
  // Only two ASCII letters are a code; a blank or a non-ASCII byte is not.
  if (kept.size() == 2 && language_code_cc::IsAsciiLetter(kept[0]) && language_code_cc::IsAsciiLetter(kept[1])) {
    return std::string(kept);
  }
  return "";
}

}  // namespace mediaprobe::lang
