#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

struct ConnectionLimits {
  // Whole request head: request line and headers.
  std::chrono::milliseconds head_timeout{10000};
  // Each wait for the next bytes of a body, and each write.
  std::chrono::milliseconds read_timeout{30000};
  std::chrono::milliseconds write_timeout{30000};
  // Bytes of one request head.
  size_t max_head_bytes = 64 << 10;
};

// One accepted client connection as the HTTP library reads and writes it.
// Reads are buffered; the request head has a total deadline and a size
// limit, so a client that trickles its head cannot hold the thread. Runs on
// the connection's own thread, where Current() finds it.
class Connection : public httplib::Stream {
 public:
  Connection(socket_t sock, ConnectionLimits limits);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection served on this thread; null elsewhere.
  static Connection* Current();

  // Waits up to `idle` for the first byte of the next request, looking at
  // `stopped` now and then, and starts that request's head deadline.
  bool WaitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stopped);
  // Ends the head phase of the current request: its header values are
  // replaced by the values exactly as sent (the library percent-decodes them).
  void HeadRead(httplib::Request& req);
  // The connection is closed once the current answer has been written.
  void CloseAfterAnswer() { close_after_answer_ = true; }
  bool closing() const { return close_after_answer_; }
  // The peer has closed its side: the socket reads as end of file.
  bool PeerGone() const;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Milliseconds a read may wait now; 0 once the head deadline has passed.
  int ReadWaitMs() const;

  const socket_t sock_;
  const ConnectionLimits limits_;
  Connection* const outer_;
  char buffer_[16 << 10];
  size_t begin_ = 0;
  size_t end_ = 0;
  bool in_head_ = false;
  std::chrono::steady_clock::time_point head_deadline_;
  std::string head_;
  bool close_after_answer_ = false;
};

// The header fields of a raw request head (after the request line), with
// their values as sent, trimmed of blanks.
httplib::Headers ParseRawHeaders(std::string_view head);

}  // namespace testsupport
