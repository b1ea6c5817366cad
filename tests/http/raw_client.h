#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace http::testing {

// A plain TCP connection to a loopback port, for reading a stream as it
// arrives.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // Sends all of `data`; false when the connection refused some of it.
  bool Send(const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
      ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  void Get(const std::string& path) { Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); }

  // Reads until `marker` has arrived (true) or `limit` has passed.
  bool ReadUntil(const std::string& marker, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (received_.find(marker) == std::string::npos) {
      if (ReadSome(deadline) != Read::kData) return received_.find(marker) != std::string::npos;
    }
    return true;
  }
  // Reads until the server closes the connection (true) or `limit` passes.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      switch (ReadSome(deadline)) {
        case Read::kData:
          break;
        case Read::kClosed:
          return true;
        case Read::kTimedOut:
          return false;
      }
    }
  }
  const std::string& received() const { return received_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  enum class Read { kData, kClosed, kTimedOut };
  // Waits until `deadline` for bytes and appends what one read gives.
  Read ReadSome(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Read::kTimedOut;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return Read::kClosed;
      received_.append(buf, n);
      return Read::kData;
    }
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string received_;
};

}  // namespace http::testing
