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

// Readers that leave the field unchanged when the key is missing or of
// another type, so stored lists written by older versions still load.
void GetIfPresent(const util::Json& j, const char* key, std::string& out);
void GetIfPresent(const util::Json& j, const char* key, int64_t& out);
void GetIfPresent(const util::Json& j, const char* key, double& out);

}  // namespace media::domain::internal
