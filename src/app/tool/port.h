#pragma once

#include <sys/types.h>

#include "util/error.h"

namespace app::tool {

// The process listening on the TCP port (IPv4 or IPv6, any local address),
// from /proc/net/tcp* and /proc/*/fd; 0 when none is found or its owner
// cannot be seen.
util::Result<pid_t> CheckPortInUse(int port);

// Frees the port from an earlier instance of this program (the same
// executable): SIGTERM, then SIGKILL when it has not let go after a while,
// then 100 ms of grace; the pid it ended is logged. Any other owner is left
// alone and reported.
util::Status CheckAndKillPort(int port);

}  // namespace app::tool
