/*
 * Gives the HTTP library a buffered stream over an accepted socket, with time and size limits on
 * the request head. For each request, WaitForRequest starts the head phase, read copies the bytes
 * it hands out into head_, and HeadRead ends the phase and rebuilds the headers from that copy.
 * ReadWaitMs derives each read's wait from the phase. The socket is used but not closed here.
 */
#include "support/head_deadline_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace testsupport {
namespace {

// One per thread, so Current() needs no lock.
thread_local Connection* current = nullptr;

int Poll(socket_t sock, short events, int timeout_ms) {
  pollfd fd{sock, events, 0};
  int n;
  do {
    n = poll(&fd, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  // An error flag counts as failure only if the wanted event is absent; otherwise the following
  // recv or send reports the outcome. A hang-up is not a failure here, as reading then gives end
  // of file.
  if (n > 0 && (fd.revents & (POLLERR | POLLNVAL)) != 0 && (fd.revents & events) == 0) return -1;
  return n;
}

// False once the peer has closed its side: the socket reads as end of file.
bool PeerStillThere(socket_t sock) {
  if (Poll(sock, POLLIN, 0) <= 0) return true;
  char byte;
  // Peeking leaves the byte for a later read. A result of 0 is end of file; waiting bytes, such as
  // an early next request, show a live peer.
  ssize_t n = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// Numeric flags avoid name lookups. On failure ip and port keep what the caller put there.
void AddressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// For "GET / HTTP/1.1\r\nA: x%20y\r\n\r\n" the request line is dropped, A gets "x%20y", and the
// closing blank line is skipped because it has no colon. A last line without a newline is still
// parsed.
httplib::Headers ParseRawHeaders(std::string_view head) {
  httplib::Headers out;
  size_t line_end = head.find('\n');
  if (line_end == std::string_view::npos) return out;
  head.remove_prefix(line_end + 1);
  while (!head.empty()) {
    line_end = head.find('\n');
    std::string_view line = head.substr(0, line_end);
    head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    out.emplace(std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1))));
  }
  return out;
}

// Remembers the connection that was current before, so nested ones must end in reverse order and
// on the thread that made them.
Connection::Connection(socket_t sock, ConnectionLimits limits) : sock_(sock), limits_(limits), outer_(current) {
  current = this;
}

Connection::~Connection() { current = outer_; }

Connection* Connection::Current() { return current; }

bool Connection::WaitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stopped) {
  auto deadline = std::chrono::steady_clock::now() + idle;
  // Bytes left over from the previous read already belong to the next request, so there is nothing
  // to wait for.
  while (begin_ == end_) {
    if (stopped()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Waiting in slices of at most 100 ms bounds how long a change of `stopped` goes unseen.
    int n = Poll(sock_, POLLIN, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (n < 0) return false;
    if (n > 0) break;
  }
  in_head_ = true;
  // Counted from the arrival of bytes, so idle time before the request does not shorten it.
  head_deadline_ = std::chrono::steady_clock::now() + limits_.head_timeout;
  head_.clear();
  return true;
}

void Connection::HeadRead(httplib::Request& req) {
  in_head_ = false;
  httplib::Headers raw = ParseRawHeaders(head_);
  head_.clear();
  std::set<std::string> names;
  // A name may occur several times. All parsed values of each name are erased before the merge, so
  // repeated headers are not doubled, and headers absent from the raw head stay.
  for (const auto& [name, value] : raw) names.insert(name);
  for (const std::string& name : names) req.headers.erase(name);
  req.headers.merge(raw);
}

int Connection::ReadWaitMs() const {
  auto wait = limits_.read_timeout;
  if (in_head_) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline_ - std::chrono::steady_clock::now());
    // With 9.8 s of a 10 s head timeout used, a read waits 200 ms instead of the 30 s read
    // timeout.
    wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
  }
  return static_cast<int>(wait.count());
}

bool Connection::is_readable() const {
  if (begin_ < end_) return true;
  int wait = ReadWaitMs();
  return wait > 0 && Poll(sock_, POLLIN, wait) > 0;
}

bool Connection::PeerGone() const { return !PeerStillThere(sock_); }

bool Connection::is_writable() const {
  // A socket can still take bytes after the peer has closed its side, so being writable alone is
  // not enough.
  return Poll(sock_, POLLOUT, static_cast<int>(limits_.write_timeout.count())) > 0 && PeerStillThere(sock_);
}

ssize_t Connection::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    if (!is_readable()) return -1;
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_, sizeof(buffer_), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    begin_ = 0;
    end_ = static_cast<size_t>(n);
  }
  size_t n = std::min(size, end_ - begin_);
  if (in_head_) {
    // Counts bytes handed out, not bytes received, so body data waiting in the buffer does not add
    // to the head. With the default limit 65536 bytes pass and one more fails.
    if (head_.size() + n > limits_.max_head_bytes) return -1;
    head_.append(buffer_ + begin_, n);
  }
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the process. The count returned may be less than `size`.
    n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, len, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, len, ip, port);
}

}  // namespace testsupport
