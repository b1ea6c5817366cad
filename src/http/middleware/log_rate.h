#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace http::middleware {

// How many lines the log takes for each peer: a number each second, and a
// count of those left out, told with the peer's next line. A bounded number
// of peers is kept apart; beyond them, all others share one count. Safe for
// any thread.
class LogRate {
 public:
  LogRate(size_t per_second, size_t peers) : per_second_(per_second), max_peers_(peers) {}

  // Whether a line of `peer` is logged at `now`: the count of its lines
  // left out since its last one when it is, nullopt when this one is left
  // out too.
  std::optional<size_t> Admit(const std::string& peer, std::chrono::steady_clock::time_point now);

 private:
  struct Peer {
    std::chrono::steady_clock::time_point second;
    size_t logged = 0;
    size_t left_out = 0;
  };

  const size_t per_second_;
  const size_t max_peers_;
  std::mutex mu_;
  std::map<std::string, Peer> peers_;
};

}  // namespace http::middleware
