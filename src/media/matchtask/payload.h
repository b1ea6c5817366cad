#pragma once

#include <string>
#include <vector>

#include "media/domain/match_task.h"
#include "media/matchtask/task_operator.h"
#include "util/context.h"
#include "util/error.h"

namespace media::matchtask {

// The work of one match task: what identifies it for de-duplication, the
// catalogue items it works on, and the run itself.
class MatchTaskPayload {
 public:
  virtual ~MatchTaskPayload() = default;

  // Two submissions with one fingerprint are one task while it is active.
  virtual std::string Fingerprint() const = 0;
  virtual domain::MediaMatchTaskKind Kind() const = 0;
  // Deleting any of these items cancels the task.
  virtual std::vector<uint64_t> SourceMediaIDs() const = 0;
  // Ends with the context's cancellation error when it gives up on it.
  virtual util::Status Run(const util::Context& ctx, MatchTaskOperator& op) const = 0;
};

}  // namespace media::matchtask
