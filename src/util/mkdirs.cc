/*
 * Creates a folder chain from the top down, one mkdir per prefix of the path, stopping at the
 * first failure and leaving the folders made so far in place.
 */
#include "util/mkdirs.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace util {
namespace {
namespace mkdirs_cc {

Status MakeOne(const std::string& dir, mode_t mode) {
  if (mkdir(dir.c_str(), mode) == 0) {
    if (chmod(dir.c_str(), mode) != 0) return Fail("chmod " + dir + ": " + strerror(errno));
    return Ok();
  }
  int code = errno;
  struct stat st;
  // mkdir reports EEXIST for a plain file too, so stat decides; it follows links, so a link to a
  // folder passes, and anything else is reported as ENOTDIR.
  if (code == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
  return Fail("mkdir " + dir + ": " + strerror(code == EEXIST ? ENOTDIR : code));
}

}  // namespace mkdirs_cc
}  // namespace

Status MakeDirs(std::string_view dir, mode_t mode) {
  std::string path(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return Fail("mkdir: empty path");
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;
    if (auto made = mkdirs_cc::MakeOne(path.substr(0, slash), mode); !made) return made;
  }
  return mkdirs_cc::MakeOne(path, mode);
}

}  // namespace util
