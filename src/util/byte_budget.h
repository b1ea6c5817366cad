#pragma once

#include <cstddef>
#include <mutex>

namespace util {

// Bounds the bytes that many holders keep at once (bodies being read or
// parsed), so that many large ones arriving together cannot take the memory
// of the machine. Safe for any thread.
class ByteBudget {
 public:
  explicit ByteBudget(size_t limit) : limit_(limit) {}

  // The bytes one holder keeps; given back when it ends.
  class Share {
   public:
    explicit Share(ByteBudget& budget) : budget_(budget) {}
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { budget_.Give(bytes_); }

    // Takes `n` bytes more; false, taking nothing, when the holders would
    // keep more than the limit.
    bool Grow(size_t n) {
      if (!budget_.Take(n)) return false;
      bytes_ += n;
      return true;
    }

   private:
    ByteBudget& budget_;
    size_t bytes_ = 0;
  };

 private:
  bool Take(size_t n);
  void Give(size_t n);

  const size_t limit_;
  mutable std::mutex mu_;
  size_t held_ = 0;
};

}  // namespace util
