#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace http {

// The bytes of request bodies held at once while they are read, parsed and
// handled: all of them within one budget, and those of each user (requests
// without a user count as one) within a share of it. A part of the budget,
// the reserve, is kept for owners who hold nothing, so that no set of owners
// leaves another user's small write without room. Safe for any thread.
class BodyShares {
 public:
  // The reserve is one owner's share, or what is left of the budget past
  // one share when that is less.
  BodyShares(size_t total, size_t per_owner);

  // The bytes of one body; given back when it is dropped.
  class Hold {
   public:
    Hold(BodyShares& shares, std::string owner) : shares_(shares), owner_(std::move(owner)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { shares_.Give(owner_, bytes_); }

    // Takes the bytes up to `size` in all; false, taking nothing, when the
    // budget or the owner's share would be passed.
    bool GrowTo(size_t size);

   private:
    BodyShares& shares_;
    const std::string owner_;
    size_t bytes_ = 0;
  };

  std::unique_ptr<Hold> Open(std::string owner) { return std::make_unique<Hold>(*this, std::move(owner)); }

 private:
  bool Take(const std::string& owner, size_t n);
  void Give(const std::string& owner, size_t n);

  const size_t total_;
  const size_t per_owner_;
  const size_t reserve_;
  // An owner holding nothing takes a first piece of at most this from the
  // reserve: a 128th of it, so that as many such owners fit in it at once,
  // and none grows a body there.
  const size_t first_piece_;
  std::mutex mu_;
  size_t held_ = 0;
  std::map<std::string, size_t> owners_;
};

}  // namespace http
