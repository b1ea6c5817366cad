#pragma once

#include <sys/wait.h>

#include <cerrno>

namespace testsupport {

// True when this process has no child left, running or unreaped.
inline bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

}  // namespace testsupport
