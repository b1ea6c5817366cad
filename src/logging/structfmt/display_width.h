#pragma once

#include <string_view>

namespace logging::structfmt {

// Terminal columns the text takes: wide and full-width characters count two,
// combining marks and control characters none, everything else one.
int DisplayWidth(std::string_view text);

}  // namespace logging::structfmt
