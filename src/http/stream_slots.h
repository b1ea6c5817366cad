#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace http {

enum class StreamRefusal {
  kAllTaken,   // the server's cap
  kOwnerFull,  // the cap of the stream's user
};

// Counts the open long-lived answers (event streams) of a server against a
// cap, so that streams, which each hold a socket and their buffers, stay
// within the memory the server has; and the streams of each user against a
// smaller cap, so that one user's streams never take every slot.
class StreamSlots {
 public:
  StreamSlots(size_t cap, size_t owner_cap) : cap_(cap), owner_cap_(owner_cap) {}

  // A slot held until the returned token is dropped. `owner` is the user
  // the stream is for; "" counts against the server's cap only.
  std::expected<std::shared_ptr<void>, StreamRefusal> TryTake(const std::string& owner);
  size_t open() const;

 private:
  void Give(const std::string& owner);

  const size_t cap_;
  const size_t owner_cap_;
  mutable std::mutex mu_;
  size_t open_ = 0;
  std::map<std::string, size_t> owners_;  // open streams of each user who has one
};

}  // namespace http
