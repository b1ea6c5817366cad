/*
 * Adds keys to a JSON object or a streaming writer only when the value is not empty. The overload
 * is picked by the value's type, and both families apply the same test, so either way of writing
 * leaves out the same strings and numbers.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_writer.h"

namespace media::domain::internal {

// Writers of keys that are left out when empty: "", 0 or an empty list.
inline void PutOmitEmpty(util::Json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}
inline void PutOmitEmpty(util::Json& j, const char* key, int64_t value) {
  if (value != 0) j[key] = value;
}
// Only an exact zero is left out; 0.001 is still written, and so are negative values.
inline void PutOmitEmpty(util::Json& j, const char* key, double value) {
  if (value != 0) j[key] = value;
}
inline void PutOmitEmpty(util::Json& j, const char* key, const std::vector<std::string>& value) {
  if (!value.empty()) j[key] = util::JsonArray(value);
}
inline void WriteOmitEmpty(util::JsonWriter& w, std::string_view key, const std::string& value) {
  if (!value.empty()) w.Field(key, value);
}
inline void WriteOmitEmpty(util::JsonWriter& w, std::string_view key, int64_t value) {
  if (value != 0) w.Field(key, value);
}
inline void WriteOmitEmpty(util::JsonWriter& w, std::string_view key, double value) {
  if (value != 0) w.Field(key, value);
}

}  // namespace media::domain::internal
