/*
 * Gives the reason phrase of an HTTP status by binary search in a constant table, and tells which
 * statuses mean that a service cannot serve now.
 */
#include "http/client/status_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace http::client {

std::string_view StatusText(int status) {
  // Entries must stay in ascending order of code for the search, and the size must match their
  // count: a size too large would add zero entries at the end and break that order.
  static constexpr std::array<std::pair<int, std::string_view>, 41> kTexts{{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {507, "Insufficient Storage"},
      {511, "Network Authentication Required"},
  }};
  // Finds the first code not below `status`, which need not be equal: 418 lands on 422, and 600 on
  // the end. Both give an empty text.
  auto it = std::lower_bound(kTexts.begin(), kTexts.end(), status,
                             [](const auto& entry, int value) { return entry.first < value; });
  return it != kTexts.end() && it->first == status ? it->second : std::string_view();
}

// 429 counts along with the whole 5xx range, known to the table or not; 499 and 600 do not.
bool IsServiceUnavailable(int status) { return status == 429 || (status >= 500 && status <= 599); }

}  // namespace http::client
