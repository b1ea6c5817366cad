#pragma once

#include <optional>
#include <string>

namespace db {

// Why the server side of an idle client connection ended, read from its
// socket without consuming anything: "connection terminated by the server"
// with the server's own words when it sent its farewell error (an
// administrator's command, a shutdown, an idle timeout), "connection timed
// out" when keepalives or the kernel gave up on the peer, another socket
// error by its name. None while the connection looks alive.
std::optional<std::string> ClosedConnectionCause(int sock);

}  // namespace db
