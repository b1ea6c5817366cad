#include "mediameta/metacontext/directory_video.h"

namespace mediameta::metacontext {
namespace {

constexpr util::ContextKey<DirectoryVideoContext> directoryVideoContextKey{"mediameta.directory_video"};

}  // namespace

util::Context WithDirectoryVideoContext(const util::Context& ctx, DirectoryVideoContext value) {
  return util::WithValue(ctx, directoryVideoContextKey, value);
}

std::optional<DirectoryVideoContext> DirectoryVideoContextFromContext(const util::Context& ctx) {
  const DirectoryVideoContext* value = ctx.Value(directoryVideoContextKey);
  if (value == nullptr || value->TotalVideoCount <= 0) return std::nullopt;
  return *value;
}

}  // namespace mediameta::metacontext
