/*
 * Compares two strings for natural order in one pass, without allocating.
 */
#include "media/domain/natural_order.h"

namespace media::domain {
namespace {
namespace natural_order_cc {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace natural_order_cc
}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool da = natural_order_cc::IsDigit(a[i]), db = natural_order_cc::IsDigit(b[j]);
    if (da != db) return da;
    if (!da) {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
      continue;
    }
    // Leading zeros are skipped and the remaining digits compared as text, first by length, so no
    // run is too long: "2" goes before "10" because 1 digit is fewer than 2.
    size_t ra = i, rb = j;
    while (ra < a.size() && a[ra] == '0') ++ra;
    while (rb < b.size() && b[rb] == '0') ++rb;
    size_t ea = ra, eb = rb;
    while (ea < a.size() && natural_order_cc::IsDigit(a[ea])) ++ea;
    while (eb < b.size() && natural_order_cc::IsDigit(b[eb])) ++eb;
    std::string_view va = a.substr(ra, ea - ra), vb = b.substr(rb, eb - rb);
    if (va.size() != vb.size()) return va.size() < vb.size();
    if (va != vb) return va < vb;
    // Reached only with equal values: "2" goes before "02".
    size_t zeros_a = ra - i, zeros_b = rb - j;
    if (zeros_a != zeros_b) return zeros_a < zeros_b;
    i = ea, j = eb;
  }
  // At least one string is used up here, so a proper prefix goes first and equal strings give
  // false.
  return a.size() - i < b.size() - j;
}

}  // namespace media::domain
