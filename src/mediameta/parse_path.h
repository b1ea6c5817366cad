#pragma once

#include <string_view>

#include "mediameta/metacontext/parse_path.h"

namespace mediameta {

// The parse path setter of the catalogue side.
inline util::Context WithParsePath(const util::Context& ctx, std::string_view path) {
  return metacontext::WithParsePath(ctx, path);
}

}  // namespace mediameta
