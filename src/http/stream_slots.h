#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace http {

// Counts the open long-lived answers (event streams) of a server against a
// cap, so that streams, which each hold a connection thread, always leave
// threads for ordinary requests.
class StreamSlots {
 public:
  explicit StreamSlots(size_t cap) : cap_(cap) {}

  // A slot held until the returned token is dropped; null when all are taken.
  std::shared_ptr<void> TryTake();
  size_t open() const;

 private:
  const size_t cap_;
  mutable std::mutex mu_;
  size_t open_ = 0;
};

}  // namespace http
