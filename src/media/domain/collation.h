#pragma once

#include <string_view>

namespace media::domain {

// Compares two UTF-8 texts as Chinese with numeric ordering ("第2集" before
// "第10集"); negative, zero or positive. The collator is created once and
// shared by all threads.
int CompareChineseNumeric(std::string_view a, std::string_view b);

}  // namespace media::domain
