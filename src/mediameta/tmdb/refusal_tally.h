#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "util/error.h"

namespace mediameta::tmdb {

// Requests of one kind that all get the same unusable answer, none of that
// kind succeeding, are refused by TMDB or by the way to it (a proxy, a wrong
// API path), whatever the check of TMDB as a whole said.
inline constexpr util::ErrorId kErrRefusedAlike{"TMDB or the way to it refuses"};

// Unusable answers of TMDB by the kind of request (searches, details) and
// what answered, since that kind last succeeded: tells one bad answer from
// a refusal of every request of its kind. Thread-safe.
class RefusalTally {
 public:
  // Distinct requests of one kind that must get the same unusable answer.
  static constexpr size_t kAlikeRequests = 2;

  // A request of TMDB's API path answered usably.
  void Succeeded(std::string_view path);
  // A request (its path and parameters, no key) answered unusably; `shape`
  // says what answered, such as "403 with a page that is not JSON".
  void Refused(std::string_view path, const std::string& request, const std::string& shape);
  // The refusal shared by kAlikeRequests distinct requests of one kind since
  // that kind last succeeded (kErrRefusedAlike), naming the kind and the
  // answer; none while every kind may still answer.
  std::optional<util::Error> RefusedAlike() const;

 private:
  enum Kind { kSearch, kDetail, kKinds };
  static std::optional<Kind> KindOf(std::string_view path);

  mutable std::mutex mu_;
  // By kind, then by shape: the distinct requests so answered, up to
  // kAlikeRequests each.
  std::array<std::map<std::string, std::set<std::string>>, kKinds> refused_;
};

// The one tally of the process, fed by every TMDB client.
RefusalTally& ProcessRefusals();

}  // namespace mediameta::tmdb
