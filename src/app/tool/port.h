#pragma once

#include <sys/types.h>

#include <string>

#include "util/error.h"

namespace app::tool {

// The process listening on the TCP port (IPv4 or IPv6, any local address),
// from /proc/net/tcp* and /proc/*/fd; 0 when none is found or its owner
// cannot be seen.
util::Result<pid_t> CheckPortInUse(int port);

// Frees `host`:`port` from an earlier instance of this program: a process of
// the same effective user, running the same executable, that listens on the
// port at an address binding `host` would collide with (the same address, or
// the wildcard of its family on either side). It is held as a pidfd from
// before these checks, so a pid reused meanwhile is never signalled: SIGTERM,
// then SIGKILL when it has not ended after a while, then 100 ms of grace; the
// pid it ended is logged. Any other holder of such an address is left alone
// and reported; listeners on other addresses of the port are no concern.
util::Status CheckAndKillPort(const std::string& host, int port);

}  // namespace app::tool
