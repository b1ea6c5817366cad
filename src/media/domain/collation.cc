/*
 * Orders texts through one shared ICU collator for Chinese, falling back to plain byte order
 * whenever ICU reports a failure.
 */
#include "media/domain/collation.h"

#include <unicode/ucol.h>

namespace media::domain {
namespace {
namespace collation_cc {

UCollator* ChineseNumericCollator() {
  // The static initialiser runs once even with concurrent first calls. A failed open is remembered
  // as null and not tried again.
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("zh", &status);
    if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return c;
  }();
  return collator;
}

}  // namespace collation_cc
}  // namespace

int CompareChineseNumeric(std::string_view a, std::string_view b) {
  UCollator* collator = collation_cc::ChineseNumericCollator();
  if (collator == nullptr) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  // Reduces ICU's result to -1, 0 or 1.
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace media::domain
