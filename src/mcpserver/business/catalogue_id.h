#pragma once

#include <cstdint>
#include <limits>

namespace mcpserver::business {

// Catalogue and library ids are PostgreSQL bigints: a tool id past them
// names no row, and is answered as unknown before any query sees it.
inline bool BeyondStoredIDs(uint64_t id) { return id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()); }

}  // namespace mcpserver::business
