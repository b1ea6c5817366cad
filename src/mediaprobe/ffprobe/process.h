#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/context.h"
#include "util/error.h"

namespace mediaprobe::ffprobe {

// The identity of the lookup failure when no executable of a name exists on
// the search path.
inline constexpr util::ErrorId kErrExecutableNotFound{"executable file not found in $PATH"};

// The absolute path of the first executable regular file named `name` in the
// absolute folders of PATH (empty and relative entries are skipped). A name
// holding a slash is returned as given.
util::Result<std::string> LookPath(std::string_view name);

// Everything one child process wrote, and how its run ended.
struct ProcessOutput {
  std::string out;
  std::string err;
  // A failure to start, "exit status N", "signal: ..." or, when the context
  // ended the run, the context's error.
  util::Status status;
};

// The descriptor number a child gets for the file handed to it.
inline constexpr int kChildFileDescriptor = 3;

// A run that passed one of its bounds fails with one of these identities.
inline constexpr util::ErrorId kErrMemoryBound{"exceeded its memory bound"};
inline constexpr util::ErrorId kErrCPUBound{"exceeded its CPU-time bound"};
inline constexpr util::ErrorId kErrOutputBound{"exceeded its output bound"};

// What a child run may take; 0 leaves a bound unset. The memory and CPU
// bounds are the child's resource limits, set before it runs the program.
struct ProcessBounds {
  uint64_t address_space = 0;   // bytes of address space (RLIMIT_AS)
  std::chrono::seconds cpu{0};  // CPU time (RLIMIT_CPU)
  size_t output = 0;            // bytes of each of standard output and error
};

// Runs `program` (looked up on PATH) with `args`, without a shell, with an
// empty environment, standard input from /dev/null, in a process group of
// its own, within `bounds`; `file`, unless -1, is the child's descriptor
// kChildFileDescriptor, and the child holds no other descriptor of ours.
// Both outputs are read together as they arrive. When the context ends, or
// an output passes its bound, the child's group is killed and the child
// reaped before this returns. A run that passed a bound fails with its
// identity: its output's, its CPU time's, or its memory's when it ended
// telling of memory it could not get.
ProcessOutput RunProcess(const util::Context& ctx, std::string_view program, const std::vector<std::string>& args,
                         int file = -1, const ProcessBounds& bounds = {});

}  // namespace mediaprobe::ffprobe
