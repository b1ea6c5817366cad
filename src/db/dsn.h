#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace db {

// The connection string in the form libpq accepts. A key=value string keeps
// its connection keywords; any other key (a server setting such as
// TimeZone=UTC) moves into options='-c key=value'. URIs pass unchanged.
// A connect_timeout of 5 s is added when none is given. A string that does
// not parse (a word without "=", an open quote, a URI libpq refuses or
// reads without the timeout) fails with "invalid POSTGRES_DSN", naming the
// keys it holds and no value.
util::Result<std::string> ToLibpqConnString(std::string_view dsn);

// `conn_string` (as ToLibpqConnString gives it) with TCP keepalives on, for
// a connection that idles for long: a dead peer is noticed within about a
// minute. Keepalive keywords the string sets itself stay as they are.
std::string WithKeepalives(std::string_view conn_string);

}  // namespace db
