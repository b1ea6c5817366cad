/*
 * Picks the text for the name parser: a parse path in the context is returned as it stands, and
 * the real path is cut down only without one.
 */
#include "mediameta/scraper/parse_input.h"

#include "mediameta/metacontext/parse_path.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace mediameta::scraper {

std::string parseInputWithoutHome(const std::string& real_path) {
  std::string path = util::CleanPath(util::TrimSpace(real_path));
  std::string root = util::CleanPath(util::HomeRoot());
  // The closing slash keeps a sibling such as /homes from matching a root of /home.
  std::string prefix = root == "/" ? root : root + "/";
  if (path.starts_with(prefix)) {
    std::string_view rest = std::string_view(path).substr(prefix.size());
    size_t user_end = rest.find('/');
    // With a root of /home, /home/7/Films/a.mkv gives Films/a.mkv.
    return user_end == std::string_view::npos ? "" : std::string(rest.substr(user_end + 1));
  }
  std::string base = util::BasePath(path);
  return base == "." || base == "/" ? "" : base;
}

std::string resolveParseInput(const util::Context& ctx, const std::string& real_path) {
  if (auto parse_path = metacontext::ParsePathFromContext(ctx)) return *parse_path;
  return parseInputWithoutHome(real_path);
}

}  // namespace mediameta::scraper
