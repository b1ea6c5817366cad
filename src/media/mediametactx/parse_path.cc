/*
 * Derives the home-relative path and sets it in the context; an empty result means there is
 * nothing to set, so ctx passes through.
 */
#include "media/mediametactx/parse_path.h"

#include "mediameta/metacontext/parse_path.h"
#include "util/userpath.h"

namespace media::mediametactx {

util::Context WithParsePath(const util::Context& ctx, std::string_view user_id, std::string_view path) {
  std::string relative = util::BuildMediaMetaParsePath(user_id, path);
  if (relative.empty()) return ctx;
  return mediameta::metacontext::WithParsePath(ctx, relative);
}

}  // namespace media::mediametactx
