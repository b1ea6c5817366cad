#pragma once

#include <cstddef>
#include <mutex>

namespace mediameta::tmdb::webapi {

// Bounds the bytes of TMDB answer bodies that the process holds at once,
// whichever client, user or task reads them, so that many large answers
// arriving together cannot take the memory of the machine.
class AnswerBudget {
 public:
  explicit AnswerBudget(size_t limit) : limit_(limit) {}

  // The bytes one body holds; given back when it ends.
  class Share {
   public:
    explicit Share(AnswerBudget& budget) : budget_(budget) {}
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { budget_.Give(bytes_); }

    // Takes `n` bytes more; false, taking nothing, when the process would
    // hold more than the limit.
    bool Grow(size_t n) {
      if (!budget_.Take(n)) return false;
      bytes_ += n;
      return true;
    }

   private:
    AnswerBudget& budget_;
    size_t bytes_ = 0;
  };

 private:
  bool Take(size_t n);
  void Give(size_t n);

  const size_t limit_;
  mutable std::mutex mu_;
  size_t held_ = 0;
};

// The budget of every TMDB answer of the process.
inline constexpr size_t kMaxHeldAnswerBytes = 64 << 20;
AnswerBudget& ProcessAnswerBudget();

}  // namespace mediameta::tmdb::webapi
