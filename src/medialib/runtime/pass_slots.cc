/*
 * Sizes one process-wide semaphore from the environment or the core count and hands out its turns,
 * waiting until one is free or the context ends.
 */
#include "medialib/runtime/pass_slots.h"

#include <algorithm>
#include <thread>

#include "util/config.h"

namespace medialib::runner {

int MaxPassesFromEnv() {
  if (auto limit = util::WholeNumberFromEnv("ZEQ_MOVIE_MAX_PASSES", 1, 1024)) return static_cast<int>(*limit);
  // hardware_concurrency may return 0 when the count is unknown; that becomes 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

PassSlots::PassSlots(int limit) : semaphore_(static_cast<size_t>(std::max(limit, 1))) {}

PassSlots& PassSlots::Process() {
  static PassSlots* slots = new PassSlots(MaxPassesFromEnv());
  return *slots;
}

std::optional<PassSlots::Slot> PassSlots::Acquire(const util::Context& ctx) {
  util::Result<Slot> turn = Slot::Take(semaphore_, ctx);
  if (!turn) return std::nullopt;
  return std::move(*turn);
}

}  // namespace medialib::runner
