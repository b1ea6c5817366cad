#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace http {

// The server's worker model: every connection gets a thread of its own, up
// to a cap; beyond it up to `max_waiting` connections wait for the next free
// thread, and further ones are refused at once. Event streams hold their
// connection for hours, so a small fixed pool would let a few open streams
// starve every other request.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  ConnectionThreads(size_t max_threads, size_t max_waiting);
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> fn) override;
  // Waits until every connection has been served.
  void shutdown() override;

  // True while a refused connection's task runs (on the accepting thread):
  // it is to answer 503 and close instead of being served.
  static bool Refusing();

 private:
  void Run(std::function<void()> fn);

  const size_t max_threads_;
  const size_t max_waiting_;
  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> pending_;
  size_t running_ = 0;
};

}  // namespace http
