#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace testsupport {

// The text of a file of /proc, read through one descriptor, so that a
// process ending while it is read leaves what was read; "" once it is gone.
std::string ProcFile(const std::string& path);

// A field of /proc/<pid>/status ("VmRSS", "VmHWM", "Threads") as a number,
// memory in KiB; -1 when the process or the field is gone.
long ProcStatus(pid_t pid, std::string_view field);

}  // namespace testsupport
