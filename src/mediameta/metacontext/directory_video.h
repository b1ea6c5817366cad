#pragma once

#include <cstdint>
#include <optional>

#include "util/context.h"

namespace mediameta::metacontext {

// How many videos the library scan found in the folder of the file being
// built; the TV search and scoring weigh candidates by it.
struct DirectoryVideoContext {
  int64_t TotalVideoCount = 0;
};

// Stores the record as given, whatever its count.
util::Context WithDirectoryVideoContext(const util::Context& ctx, DirectoryVideoContext value);
// The stored record only when its count is above 0.
std::optional<DirectoryVideoContext> DirectoryVideoContextFromContext(const util::Context& ctx);

}  // namespace mediameta::metacontext
