/*
 * Carries a replacement text for the name parser inside a call's context, under a key private to
 * this file.
 */
#include "mediameta/metacontext/parse_path.h"

#include "util/text.h"

namespace mediameta::metacontext {
namespace {
namespace parse_path_cc {

constexpr util::ContextKey<std::string> parsePathContextKey{"mediameta.parse_path"};

}  // namespace parse_path_cc
}  // namespace

util::Context WithParsePath(const util::Context& ctx, std::string_view path) {
  std::string_view trimmed = util::TrimSpace(path);
  // Nothing is stored for a blank path, so a parse path already in ctx stays in force.
  if (trimmed.empty()) return ctx;
  // The view may not outlive the context, so it is copied into a string.
  return util::WithValue(ctx, parse_path_cc::parsePathContextKey, std::string(trimmed));
}

std::optional<std::string> ParsePathFromContext(const util::Context& ctx) {
  const std::string* value = ctx.Value(parse_path_cc::parsePathContextKey);
  if (value == nullptr) return std::nullopt;
  std::string_view trimmed = util::TrimSpace(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace mediameta::metacontext
