#include "db/closed_cause.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace db {
namespace {
namespace closed_cause_cc {

std::string SocketErrorCause(int error) {
  if (error == ETIMEDOUT) return "connection timed out";
  return std::string("connection broken: ") + std::strerror(error);
}

// The message field of a protocol ErrorResponse ('E', length, then fields
// of a code byte and a NUL-terminated text), when `bytes` starts with one.
std::optional<std::string> ErrorResponseMessage(std::string_view bytes) {
  if (bytes.size() < 5 || bytes[0] != 'E') return std::nullopt;
  size_t at = 5;
  while (at < bytes.size() && bytes[at] != '\0') {
    const char code = bytes[at++];
    const size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    if (code == 'M') return std::string(bytes.substr(at, end - at));
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace closed_cause_cc
}  // namespace

std::optional<std::string> ClosedConnectionCause(int sock) {
  if (sock < 0) return std::nullopt;
  int error = 0;
  socklen_t size = sizeof(error);
  if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) {
    return closed_cause_cc::SocketErrorCause(error);
  }
  pollfd ready{sock, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) return std::nullopt;
  std::array<char, 512> buffer{};
  const ssize_t n = ::recv(sock, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return "connection terminated by the server";
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
    return closed_cause_cc::SocketErrorCause(errno);
  }
  // An idle session is sent nothing but its farewell.
  auto message = closed_cause_cc::ErrorResponseMessage(std::string_view(buffer.data(), static_cast<size_t>(n)));
  if (!message) return std::nullopt;
  return "connection terminated by the server: " + *message;
}

}  // namespace db
