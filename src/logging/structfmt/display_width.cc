/*
 * Sums terminal columns code point by code point, from ICU's character type and East Asian width.
 */
#include "logging/structfmt/display_width.h"

#include <unicode/uchar.h>

#include "util/utf8.h"

namespace logging::structfmt {

int DisplayWidth(std::string_view text) {
  int width = 0;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    const auto c = static_cast<UChar32>(cp);
    const int8_t type = u_charType(c);
    if (type == U_CONTROL_CHAR || type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) return;
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    // "a影" gives 1 + 2 = 3. Characters of ambiguous width count one.
    width += (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
  });
  return width;
}

}  // namespace logging::structfmt
