#pragma once

#include <string>
#include <string_view>

namespace http::client {

// Percent-encodes a query key or value: everything but ASCII letters, digits
// and "-._~" is escaped, so "&", "#", "=" and "+" cannot change the query.
std::string QueryEscape(std::string_view value);

// The URL without user info, query and fragment ("scheme://host:port/path"),
// fit for errors and logs; "<invalid url>" when it does not parse.
std::string RedactURL(std::string_view url);

}  // namespace http::client
