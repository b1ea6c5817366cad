#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace mediaprobe::model::internal {

// Writes a key only when its value is not the zero value of its type.
template <typename T>
void PutIfSet(util::Json& j, const char* key, const T& value) {
  if (value != T{}) j[key] = value;
}

template <typename T>
void PutIfSet(util::Json& j, const char* key, const std::vector<T>& list) {
  if (!list.empty()) j[key] = util::JsonArray(list);
}

}  // namespace mediaprobe::model::internal
