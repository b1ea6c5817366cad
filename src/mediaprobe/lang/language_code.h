#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mediaprobe::lang {

// The ISO 639-1 code of a listed alias of Chinese, English, Japanese or
// Korean (case and surrounding blanks ignored); nullopt for anything else.
std::optional<std::string> LookupLanguageAlias(std::string_view code);

// Track languages: an alias becomes its code, any other code passes through
// lower-cased and trimmed.
std::string NormalizeLanguageCode(std::string_view code);

// Title languages: the part before the first "-" or "_" as an alias code or
// a two-letter code; "" when the input holds no usable code.
std::string NormalizeISO6391LanguageCode(std::string_view code);

}  // namespace mediaprobe::lang
