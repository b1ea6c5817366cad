#pragma once

#include <string>
#include <string_view>

namespace db {

// The connection string in the form libpq accepts. A key=value string keeps
// its connection keywords; any other key (a server setting such as
// TimeZone=UTC) moves into options='-c key=value'. URIs pass unchanged.
// A connect_timeout of 5 s is added when none is given.
std::string ToLibpqConnString(std::string_view dsn);

}  // namespace db
