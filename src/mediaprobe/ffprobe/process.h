#pragma once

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

// Runs `program` (looked up on PATH) with `args`, without a shell, with an
// empty environment, standard input from /dev/null, in a process group of
// its own; `file`, unless -1, is the child's descriptor kChildFileDescriptor,
// and the child holds no other descriptor of ours. Both outputs are read
// together as they arrive. When the context ends the child's group is killed
// and the child reaped before this returns.
ProcessOutput RunProcess(const util::Context& ctx, std::string_view program, const std::vector<std::string>& args,
                         int file = -1);

}  // namespace mediaprobe::ffprobe
