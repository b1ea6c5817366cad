#pragma once

#include <concepts>

namespace util {

// An integer type other than bool: bool converts to an integer, but a flag
// is written and bound as a flag.
template <typename T>
concept NonBoolIntegral = std::integral<T> && !std::same_as<T, bool>;

}  // namespace util
