#pragma once

#include <optional>

#include "util/context.h"
#include "util/semaphore.h"

namespace medialib::runner {

// How many library passes of the process may run at once:
// ZEQ_MOVIE_MAX_PASSES when it is a whole number from 1 to 1024, else the
// number of cores.
int MaxPassesFromEnv();

// The bound on library passes running at once in the process, so that its
// threads and database connections do not grow with the number of
// libraries. Passes that find every slot taken wait in order of arrival.
class PassSlots {
 public:
  // Holds one slot until it goes.
  using Slot = util::SemaphoreTurn;

  explicit PassSlots(int limit);
  PassSlots(const PassSlots&) = delete;
  PassSlots& operator=(const PassSlots&) = delete;

  // The process's slots, MaxPassesFromEnv of them.
  static PassSlots& Process();

  // Waits for a free slot after every earlier caller still waiting; none
  // when ctx ends first.
  std::optional<Slot> Acquire(const util::Context& ctx);

 private:
  util::Semaphore semaphore_;
};

}  // namespace medialib::runner
