/*
 * Turns errno values into errors whose identity callers can test, and picks out the codes that
 * mean the storage did not answer.
 */
#include "medialib/domain/fs_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace medialib::domain {

util::Error FileSystemError(std::string_view op, std::string_view path, int errnum) {
  std::string message = fmt::format("{} {}: {}", op, path, std::strerror(errnum));
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      return util::Error(std::move(message), kErrNotExist);
    case EACCES:
    case EPERM:
      return util::Error(std::move(message), kErrPermission);
    // Other codes keep the message but get neither identity, so EIO is not taken for a missing
    // file.
    default:
      return util::Error(std::move(message));
  }
}

bool IsShareTransportError(int errnum) {
  switch (errnum) {
    case ENOTCONN:
    case EIO:
    case ESTALE:
    case EHOSTDOWN:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace medialib::domain
