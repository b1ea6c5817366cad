#pragma once

#include <cstdint>
#include <string_view>

#include "http/context.h"
#include "util/error.h"

namespace http {

// The id in a path: decimal digits only, read as an unsigned 64-bit value.
// Anything else is kErrInvalidRequest ("id must be a non-negative integer").
// A number that no row can have, beyond the largest signed 64-bit value the
// database stores, is kErrNotFound, so it never reaches a query.
util::Result<uint64_t> ParsePathID(std::string_view text, std::string_view name = "id");

// ParsePathID of the route parameter `name` (":id" of "/media/:id").
util::Result<uint64_t> PathID(const Context& c, std::string_view name = "id");

}  // namespace http
