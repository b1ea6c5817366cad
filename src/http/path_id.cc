/*
 * Reads a row id from path text and sorts failures in two: text that is no number is an invalid
 * request, a number too large for a row is not found.
 */
#include "http/path_id.h"

#include <limits>
#include <string>

#include "util/text.h"

namespace http {

util::Result<uint64_t> ParsePathID(std::string_view text, std::string_view name) {
  std::optional<uint64_t> id = util::ParseUint64(text);
  if (!id) {
    // Digits beyond the 64-bit range are still a number, just not a row.
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) return util::Fail(util::kErrNotFound);
    return util::Fail(util::Error(std::string(name) + " must be a non-negative integer", util::kErrInvalidRequest));
  }
  // 9223372036854775808 fits uint64_t but is one past the int64_t maximum, so it parses and is
  // turned away here.
  if (*id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return util::Fail(util::kErrNotFound);
  return *id;
}

util::Result<uint64_t> PathID(const Context& c, std::string_view name) {
  return ParsePathID(c.Param(std::string(name)), name);
}

}  // namespace http
