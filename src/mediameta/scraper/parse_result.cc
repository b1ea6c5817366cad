/*
 * Turns a path into the facts a search works with: the name parser reads the chosen text, one
 * title is picked from its candidates, and the release fields are trimmed into the candidate
 * record. An empty optional means there is nothing to search for, while an error is the parser's
 * own failure, so callers have to tell the two apart. The parsed season and episode then select
 * the search strategy.
 */
#include "mediameta/scraper/parse_result.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "mediameta/scraper/parse_input.h"
#include "mediameta/scraper/primary_title.h"
#include "mediameta/scraper/season_zero.h"
#include "medianame/parser.h"
#include "util/text.h"

namespace mediameta::scraper {
namespace {
namespace parse_result_cc {

std::string firstString(const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (!util::TrimSpace(value).empty()) return util::TrimmedCopy(value);
  }
  return "";
}

}  // namespace parse_result_cc
}  // namespace

std::string buildFileKey(const std::string& path) {
  std::string_view text = util::TrimSpace(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  std::string key;
  // Eight bytes at two digits each give a key of 16 characters; SHA-1 yields 20 bytes, so the loop
  // stays inside the digest.
  for (int i = 0; i < 8; ++i) key += fmt::format("{:02x}", digest[i]);
  return key;
}

std::string resolveSearchStrategy(const model::ParseInfoCore& parse) {
  // The episode is tested first: season 0 with episode 3 gives tv_episode_no_season, season 2
  // without an episode gives tv_season, and neither gives movie.
  if (parse.Episode >= 1) return parse.Season >= 1 ? "tv_episode" : "tv_episode_no_season";
  return parse.Season >= 1 ? "tv_season" : "movie";
}

util::Result<std::optional<parseResult>> prepareParseResult(const std::string& real_path,
                                                            const std::string& parse_path) {
  // A real path is required even when a parse path is given, since the file key is made from it.
  if (util::TrimSpace(real_path).empty()) return std::nullopt;
  std::string input = util::TrimSpace(parse_path).empty() ? parseInputWithoutHome(real_path) : parse_path;
  if (util::TrimSpace(input).empty()) return std::nullopt;
  auto parsed = medianame::Parse(input);
  if (!parsed) return std::unexpected(parsed.error());
  std::string title = selectPrimaryTitle(parsed->Candidates);
  if (title.empty()) return std::nullopt;
  const medianame::ReleaseInfo& release = parsed->Release;
  // ExplicitSeasonZero needs more than a season of 0: the episode must be positive, no special
  // kind may be set, and the parsed text itself has to name season zero.
  return parseResult{
      .candidate = {.Title = title,
                    .Year = parsed->Year,
                    .Season = parsed->Season,
                    .Episode = parsed->Episode,
                    .SpecialKind = parsed->SpecialKind,
                    .FileKey = buildFileKey(real_path),
                    .Resolution = util::TrimmedCopy(release.Resolution),
                    .Quality = util::TrimmedCopy(release.Source),
                    .Codec = util::TrimmedCopy(release.Codec),
                    .Audio = util::TrimmedCopy(release.Audio),
                    .Group = util::TrimmedCopy(release.Group),
                    .Language = parse_result_cc::firstString(release.Languages),
                    .ExplicitSeasonZero = parsed->Season == 0 && parsed->Episode > 0 &&
                                          util::TrimSpace(parsed->SpecialKind).empty() &&
                                          namesExplicitSeasonZero(input)},
      .titles = parsed->SearchTitles,
      .mediaType = parsed->Type,
      .confidence = parsed->Confidence,
  };
}

}  // namespace mediameta::scraper
