/*
 * Carries the video count of a folder inside a call's context. The writer and the reader share one
 * key that is private to this file.
 */
#include "mediameta/metacontext/directory_video.h"

namespace mediameta::metacontext {
namespace {
namespace directory_video_cc {

constexpr util::ContextKey<DirectoryVideoContext> directoryVideoContextKey{"mediameta.directory_video"};

}  // namespace directory_video_cc
}  // namespace

util::Context WithDirectoryVideoContext(const util::Context& ctx, DirectoryVideoContext value) {
  return util::WithValue(ctx, directory_video_cc::directoryVideoContextKey, value);
}

std::optional<DirectoryVideoContext> DirectoryVideoContextFromContext(const util::Context& ctx) {
  const DirectoryVideoContext* value = ctx.Value(directory_video_cc::directoryVideoContextKey);
  // A stored count of 0 or less reads the same as no record, so a caller that gets a value can
  // rely on at least 1.
  if (value == nullptr || value->TotalVideoCount <= 0) return std::nullopt;
  return *value;
}

}  // namespace mediameta::metacontext
