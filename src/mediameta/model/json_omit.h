#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace mediameta::model {

// Writers of the "omit" keys: nothing for "", 0, false or an empty list.
inline void PutOmitEmpty(util::Json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}
inline void PutOmitEmpty(util::Json& j, const char* key, int64_t value) {
  if (value != 0) j[key] = value;
}
inline void PutOmitEmpty(util::Json& j, const char* key, double value) {
  if (value != 0) j[key] = value;
}
template <typename T>
void PutOmitEmpty(util::Json& j, const char* key, const std::vector<T>& value) {
  if (!value.empty()) j[key] = util::JsonArray(value);
}

}  // namespace mediameta::model
