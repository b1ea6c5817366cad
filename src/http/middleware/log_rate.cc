#include "http/middleware/log_rate.h"

#include <iterator>

namespace http::middleware {

std::optional<size_t> LogRate::Admit(const std::string& peer, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = peers_.find(peer);
  if (it == peers_.end()) {
    // Peers whose second has passed with nothing left out are forgotten
    // first; when none is, the newcomer shares the count of all others.
    for (auto old = peers_.begin(); peers_.size() >= max_peers_ && old != peers_.end();) {
      old = now - old->second.second >= std::chrono::seconds(1) && old->second.left_out == 0 ? peers_.erase(old)
                                                                                             : std::next(old);
    }
    it = peers_.size() < max_peers_ ? peers_.try_emplace(peer, Peer{now}).first
                                    : peers_.try_emplace("", Peer{now}).first;
  }
  Peer& p = it->second;
  if (now - p.second >= std::chrono::seconds(1)) {
    p.second = now;
    p.logged = 0;
  }
  if (p.logged >= per_second_) {
    ++p.left_out;
    return std::nullopt;
  }
  ++p.logged;
  const size_t left_out = p.left_out;
  p.left_out = 0;
  return left_out;
}

}  // namespace http::middleware
