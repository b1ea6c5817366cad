/*
 * Reads optional JSON keys into existing variables; a missing key or one of the wrong type leaves
 * the caller's value unchanged.
 */
#include "media/domain/json_omit.h"

namespace media::domain::internal {

void GetIfPresent(const util::Json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

void GetIfPresent(const util::Json& j, const char* key, int64_t& out) {
  auto it = j.find(key);
  // A number with a fraction is cut towards zero, so 12.7 is read as 12.
  if (it != j.end() && it->is_number())
    out = it->is_number_integer() ? it->get<int64_t>() : static_cast<int64_t>(it->get<double>());
}

void GetIfPresent(const util::Json& j, const char* key, double& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number()) out = it->get<double>();
}

}  // namespace media::domain::internal
