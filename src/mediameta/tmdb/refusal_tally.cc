/*
 * Counts unusable TMDB answers by kind of request and by shape, and reports a shape once enough
 * distinct requests have met it. A usable answer clears its whole kind; one mutex guards the
 * counts.
 */
#include "mediameta/tmdb/refusal_tally.h"

#include <fmt/format.h>

namespace mediameta::tmdb {
namespace {
namespace refusal_tally_cc {

// Shapes kept per kind; TMDB's unusable answers come in a few.
constexpr size_t kMaxShapes = 16;

}  // namespace refusal_tally_cc
}  // namespace

std::optional<RefusalTally::Kind> RefusalTally::KindOf(std::string_view path) {
  if (path.starts_with("/search/")) return kSearch;
  // Left out of the tally; otherwise it would count as a detail request, and its success would
  // clear their refusals.
  if (path == "/configuration") return std::nullopt;
  return kDetail;
}

void RefusalTally::Succeeded(std::string_view path) {
  std::optional<Kind> kind = KindOf(path);
  if (!kind) return;
  std::lock_guard lock(mu_);
  refused_[*kind].clear();
}

void RefusalTally::Refused(std::string_view path, const std::string& request, const std::string& shape) {
  std::optional<Kind> kind = KindOf(path);
  if (!kind) return;
  std::lock_guard lock(mu_);
  auto& shapes = refused_[*kind];
  // Checked before shapes[shape], which would insert. A full map still counts for shapes it knows.
  if (!shapes.contains(shape) && shapes.size() >= refusal_tally_cc::kMaxShapes) return;
  std::set<std::string>& requests = shapes[shape];
  // A set, so repeating one request does not count twice.
  if (requests.size() < kAlikeRequests) requests.insert(request);
}

std::optional<util::Error> RefusalTally::RefusedAlike() const {
  std::lock_guard lock(mu_);
  for (int kind = 0; kind < kKinds; ++kind) {
    for (const auto& [shape, requests] : refused_[kind]) {
      if (requests.size() < kAlikeRequests) continue;
      return util::Error(fmt::format("{} every {}: answered {}", kErrRefusedAlike.text,
                                     kind == kSearch ? "search" : "detail request", shape),
                         kErrRefusedAlike);
    }
  }
  return std::nullopt;
}

RefusalTally& ProcessRefusals() {
  // Never destroyed, so threads still running at exit can use it.
  static RefusalTally* tally = new RefusalTally();
  return *tally;
}

}  // namespace mediameta::tmdb
