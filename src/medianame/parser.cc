/*
 * Turns a path into a public result by driving the parse stages in a fixed order over one context.
 * Run cleans the text, splits it, finds bracket blocks, applies the rules, builds candidates,
 * decides and post-processes; both public parse methods go through it and differ in the trace flag
 * and in what they hand back. FromModel moves the internal outcome into the public form. Each
 * parse has its own context, while options, noise words and registry are shared and only read.
 */
#include "medianame/parser.h"

#include <ctime>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/candidate/build.h"
#include "medianame/chars.h"
#include "medianame/decide/decide.h"
#include "medianame/pathsplit/split.h"
#include "medianame/postprocess/apply.h"
#include "util/utf8.h"

namespace medianame {
namespace {
namespace parser_cc {

// The year is that of the host's local time zone, so around New Year it can differ from the UTC
// year. tm_year counts from 1900: 124 gives 2024.
int CalendarYear(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

// Any other name, the empty one included, becomes kUnknown rather than an error.
MediaType TypeOf(std::string_view name) {
  if (name == "episode") return MediaType::kEpisode;
  if (name == "movie") return MediaType::kMovie;
  if (name == "video") return MediaType::kVideo;
  return MediaType::kUnknown;
}

}  // namespace parser_cc
}  // namespace

std::string_view MediaTypeName(MediaType type) {
  switch (type) {
    case MediaType::kEpisode:
      return "episode";
    case MediaType::kMovie:
      return "movie";
    case MediaType::kVideo:
      return "video";
    case MediaType::kUnknown:
      return "unknown";
  }
  return "unknown";
}

// Takes the outcome by value so that its strings can be moved out instead of copied; callers done
// with theirs pass it with std::move.
Result FromModel(model::ParseOutcome outcome) {
  Result r;
  r.Type = parser_cc::TypeOf(outcome.MediaType);
  r.Candidates.reserve(outcome.Candidates.size());
  for (model::TitleCandidate& c : outcome.Candidates) {
    r.Candidates.push_back({std::move(c.Value), std::move(c.Source), std::move(c.Role), c.Score});
  }
  r.SearchTitles = std::move(outcome.SearchTitles);
  r.Year = outcome.Year;
  r.Season = outcome.Season;
  r.Episode = outcome.Episode;
  r.EpisodeEnd = outcome.EpisodeEnd;
  r.EpisodeTitle = std::move(outcome.EpisodeTitle);
  r.SpecialKind = std::move(outcome.SpecialKind);
  r.SpecialNumber = outcome.SpecialNumber;
  r.Release = std::move(outcome.Release);
  r.Confidence = outcome.Confidence;
  r.Reasons.reserve(outcome.Reasons.size());
  for (model::Reason& reason : outcome.Reasons)
    r.Reasons.push_back({std::move(reason.Rule), std::move(reason.Message)});
  r.Warnings.reserve(outcome.Warnings.size());
  for (model::Warning& w : outcome.Warnings) r.Warnings.push_back({std::move(w.Code), std::move(w.Message)});
  return r;
}

// Members are initialised in the order the class declares them. noise_words_ reads opts_ and
// registry_ reads noise_words_, so the declarations must keep that order.
Parser::Parser(Options opts)
    : opts_(std::move(opts)),
      noise_words_(brackets::NormalizeNoiseWords(opts_.NoiseWords)),
      registry_(rules::DefaultRegistry(noise_words_.list())) {}

// outcome must not be null. It is written only on success; a blank path leaves it untouched.
util::Result<model::ParseContext> Parser::Run(std::string_view path, bool trace, model::ParseOutcome* outcome) const {
  if (Trim(path).empty()) return util::Fail(kErrEmptyInput);
  // Invalid UTF-8 is replaced once here; the context keeps the input as given.
  std::string clean = util::SanitizeUtf8(path);
  // Control characters (NUL included) separate words like a blank does.
  for (char& c : clean) {
    // Without the cast, the bytes of multi-byte characters would be negative where char is signed,
    // and would be blanked too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // Options without a clock read the system clock.
  auto now = opts_.Now ? opts_.Now() : std::chrono::system_clock::now();
  model::ParseContext ctx =
      model::NewParseContext(std::string(path), pathsplit::Split(clean), parser_cc::CalendarYear(now));
  brackets::FindSegmentBlocks(ctx);
  ctx.Traced = trace;
  registry_.Apply(ctx);
  candidate::Build(ctx);
  *outcome = decide::Decide(ctx);
  // Follows Decide because it reads the decided media type and season.
  postprocess::Apply(*outcome, opts_.AliasMap, noise_words_);
  return ctx;
}

util::Result<Result> Parser::Parse(std::string_view path) const {
  model::ParseOutcome outcome;
  util::Result<model::ParseContext> ctx = Run(path, /*trace=*/false, &outcome);
  if (!ctx) return util::Fail(ctx.error());
  return FromModel(std::move(outcome));
}

util::Result<TracedResult> Parser::ParseWithTrace(std::string_view path) const {
  model::ParseOutcome outcome;
  util::Result<model::ParseContext> ctx = Run(path, /*trace=*/true, &outcome);
  if (!ctx) return util::Fail(ctx.error());
  return TracedResult{FromModel(std::move(outcome)), FromTrace(*ctx)};
}

// Options run in order over the defaults, so the later of two that set the same field wins.
Parser NewParser(const std::vector<ParseOption>& options) {
  Options opts = DefaultOptions();
  for (const ParseOption& option : options) option(opts);
  return Parser(std::move(opts));
}

// A call with options builds a whole parser, rules included; for many paths it is cheaper to keep
// one from NewParser.
util::Result<Result> Parse(std::string_view path, const std::vector<ParseOption>& options) {
  if (!options.empty()) return NewParser(options).Parse(path);
  // The default parser is built once and only read afterwards.
  static const Parser* default_parser = new Parser(NewParser());
  return default_parser->Parse(path);
}

}  // namespace medianame
