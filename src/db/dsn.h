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

// A failed connection as the log may show it: the keys `conn_string` sets and
// the kind of failure read from libpq's `message` ("cannot connect to
// PostgreSQL (keys: host, port, user, password): host name not resolved").
// libpq's message itself is never part of it: it quotes the values it
// stumbled on, a piece of a password among them.
std::string DescribeConnectFailure(std::string_view conn_string, std::string_view message);

// Where `conn_string` (as ToLibpqConnString gives it) leads, for the log:
// its host, hostaddr, port, dbname and user as "key=value" pairs, quoted as
// libpq reads them; never its password or any other setting. Keys it leaves
// to libpq's defaults are left out; "libpq's defaults" when it sets none.
std::string DescribeAddress(std::string_view conn_string);

}  // namespace db
