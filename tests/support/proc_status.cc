/*
 * Reads files of /proc whole and picks single numbers out of a process's status.
 */
#include "support/proc_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "util/unique_fd.h"

namespace testsupport {

std::string ProcFile(const std::string& path) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  char buf[4096];
  for (ssize_t n; fd.get() >= 0 && (n = ::read(fd.get(), buf, sizeof buf)) > 0;) text.append(buf, n);
  return text;
}

long ProcStatus(pid_t pid, std::string_view field) {
  std::istringstream in(ProcFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    // The colon check demands the whole name, so "Vm" does not match "VmRSS:".
    if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':') {
      // stol skips leading blanks and stops at the unit: "VmRSS:   1234 kB" gives 1234.
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

}  // namespace testsupport
