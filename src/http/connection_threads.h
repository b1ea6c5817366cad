#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace http {

// The server's worker model: every connection gets a thread of its own, up
// to a cap; beyond it connections wait for the next free thread. Event
// streams hold their connection for hours, so a small fixed pool would let a
// few open streams starve every other request.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t max_threads);
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> fn) override;
  // Waits until every connection has been served.
  void shutdown() override;

 private:
  void Run(std::function<void()> fn);

  const size_t max_threads_;
  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> pending_;
  size_t running_ = 0;
};

}  // namespace http
