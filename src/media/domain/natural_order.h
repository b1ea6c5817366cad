#pragma once

#include <string_view>

namespace media::domain {

// Natural string order: runs of ASCII digits compare by their value ("2"
// before "10"; with equal values fewer leading zeros first), a digit before
// a non-digit, all other bytes by their value. No case folding.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace media::domain
