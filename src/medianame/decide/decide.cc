/*
 * Turns the evidence gathered for a path into one outcome: media type, confidence, reason, numbers
 * and episode title. Decide copies the found values into the outcome, has DecideType pick the
 * type, then fills in a missing year and the episode title. DecideType is a ladder in which the
 * first matching rung wins, so the order of its tests is part of the rules. It may also rewrite
 * season, episode and year, which is why the year step has to come after it.
 */
#include "medianame/decide/decide.h"

#include <array>
#include <string>
#include <utility>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/shared_tests.h"
#include "util/utf8.h"

namespace medianame::decide {

using model::EvidenceKind;

namespace {
namespace decide_cc {

// The patterns are anchored at both ends and judge a whole trimmed text. An index has at most
// three digits, which keeps a four-digit year from passing as one.
struct DecidePatterns {
  Pattern index_number{R"(^\d{1,3}$)"};
  Pattern index_or_range{R"(^\d{1,3}(?:-\d{1,3})?$)"};
  Pattern embedded_cjk_episode{R"(^(.*?)(第([0-9一二三四五六七八九十百零〇两]+)(?:集|话|回))(.*)$)"};
  Pattern leading_number_text{R"(^(\d{1,4})(.+)$)"};
};

const DecidePatterns& Patterns() {
  // Built on first use and kept for the life of the process, so no destructor runs at exit.
  static const DecidePatterns* patterns = new DecidePatterns;
  return *patterns;
}

// The reason is appended, not replaced; DecideType calls this once on whichever path it takes.
void Set(model::ParseOutcome& out, std::string_view type, double confidence, std::string_view rule,
         std::string_view message) {
  out.MediaType = type;
  out.Confidence = confidence;
  out.Reasons.push_back({std::string(rule), std::string(message)});
}

// Needs a serial special and a number from either field; without a number there is no episode to
// report.
bool ShouldTreatSpecialAsEpisode(const model::ParseOutcome& out, const DecisionInput& in) {
  if (out.SpecialKind.empty() || !in.HasSerialSpecial) return false;
  if (out.Episode == 0 && out.SpecialNumber == 0) return false;
  std::string kind = Upper(Trim(out.SpecialKind));
  // Prefixes of the upper-cased kind, so "ova2" passes by "OVA" and "Special" by "SP". "NCOP"
  // needs its own entry because it does not begin with "OP".
  for (std::string_view prefix : {"NCOP", "NCED", "OP", "ED", "OVA", "OAD", "SP"}) {
    if (std::string_view(kind).starts_with(prefix)) return true;
  }
  return false;
}

// A token after `start` (and before `limit` when that is not negative) holds
// an ASCII letter or a character beyond ASCII.
bool HasPlainTitleBeforeRelease(const model::Segment& seg, int start, int limit) {
  for (int i = start + 1; i < static_cast<int>(seg.Tokens.size()); ++i) {
    if (limit >= 0 && i >= limit) break;
    // Bytes are enough here: any byte from 0x80 up belongs to a character beyond ASCII.
    for (unsigned char c : Trim(seg.Tokens[i].Text)) {
      if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
  }
  return false;
}

// Tokens "03", "Dance" make a clip. With "03", "1080p" and the release starting at token 1, the
// scan stops at once and the answer is no.
bool ShouldTreatAsIndexedClip(const DecisionInput& in) {
  if (in.File->Index < 0 || in.File->Tokens.size() < 2) return false;
  return Patterns().index_number.Test(Trim(in.File->Tokens[0].Text)) && !in.HasFileYear &&
         HasPlainTitleBeforeRelease(*in.File, 0, in.ReleaseTokenStart);
}

// Looser than the indexed clip: a range such as "01-03" is accepted and no title word has to
// follow, but the event collection is required.
bool ShouldTreatAsIndexedEventClip(const model::ParseOutcome& out, const DecisionInput& in) {
  return !in.File->Tokens.empty() && Patterns().index_or_range.Test(Trim(in.File->Tokens[0].Text)) &&
         out.Episode <= 0 && in.HasEventCollectionTitle;
}

std::string EmbeddedCJKEpisodeSuffix(std::string_view text) {
  std::array<std::string_view, 4> g;
  // g[3] is the fourth group, the text behind the marker: "第3集大结局" gives "大结局".
  return Patterns().embedded_cjk_episode.Find(Trim(text), g) ? std::string(Trim(g[3])) : "";
}

std::string AttachedEpisodeTitleSuffix(std::string_view text) {
  std::array<std::string_view, 2> g;
  // "12Title" gives "Title"; at most four leading digits are dropped.
  return Patterns().leading_number_text.Find(Trim(text), g) ? std::string(Trim(g[1])) : "";
}

}  // namespace decide_cc
}  // namespace

void DecideType(model::ParseOutcome& out, const DecisionInput& in) {
  if (decide_cc::ShouldTreatSpecialAsEpisode(out, in)) {
    // A special numbered 2 with no episode becomes episode 2. Season -2 then marks it as a
    // special, apart from real seasons.
    if (out.Episode == 0 && out.SpecialNumber > 0) out.Episode = out.SpecialNumber;
    if (out.Episode > 0) {
      out.Season = -2;
      return decide_cc::Set(out, "episode", in.HasStrongEpisode ? 0.9 : 0.68, rule_id::kDecideSpecialEpisode,
                            "命中特典季结构，按 episode 输出并标记 season=-2");
    }
  }
  // Reached by specials that did not become episodes; it comes before the episode rungs, so the
  // directory outweighs an episode number.
  if (!out.SpecialKind.empty() && in.InDemoOrEventDirectory) {
    return decide_cc::Set(out, "video", 0.55, rule_id::kDecideSpecialVideoException,
                          "命中特殊内容且位于明确的演示/活动目录，按 video 输出");
  }
  // Tested before the general episode rung, which would give 0.72 to the same file when compose
  // reasons exist.
  if (out.Episode >= 1 && in.HasStrongFileEpisodeRule) {
    return decide_cc::Set(out, "episode", 0.9, rule_id::kDecideEpisodeFileStrong, "文件段命中强剧集结构");
  }
  // "Show - S00E00": an explicit code of episode 0 names a special even in
  // season 0.
  if (out.Episode >= 1 ||
      (out.Episode == 0 && in.HasFileEpisodeZero && (out.Season >= 1 || in.HasFileSeasonEpisodeZero))) {
    // Compose reasons are looked at first, so they hold the confidence at 0.72 even beside a
    // strong episode.
    double confidence = in.HasComposeReasons ? 0.72 : in.HasStrongEpisode ? 0.9 : 0.68;
    return decide_cc::Set(out, "episode", confidence, rule_id::kDecideEpisodeCompose, "命中组合式剧集证据");
  }
  // Has to precede the movie rung, which would accept the folder's year. The year is cleared
  // because it does not describe the clip.
  if (in.HasTitleCandidates && out.Year > 0 && decide_cc::ShouldTreatAsIndexedClip(in)) {
    out.Year = 0;
    return decide_cc::Set(out, "video", 0.48, rule_id::kDecideIndexedClip,
                          "年份仅来自目录且文件名表现为序号片段，按 video 输出");
  }
  if (in.HasTitleCandidates && out.Year > 0 && decide_cc::ShouldTreatAsIndexedEventClip(out, in)) {
    out.Year = 0;
    return decide_cc::Set(out, "video", 0.5, rule_id::kDecideIndexedEventClip,
                          "命中活动合集下的编号片段，按 video 输出");
  }
  // From here on no episode rung has matched, and the title rungs run from firmest to weakest,
  // 0.82 down to 0.38.
  if (in.HasTitleCandidates && out.Year > 0)
    return decide_cc::Set(out, "movie", 0.82, rule_id::kDecideMovieYear, "命中标题和合理年份");
  if (in.HasTitleCandidates && in.HasRelease) {
    return decide_cc::Set(out, "movie", 0.62, rule_id::kDecideMovieRelease, "无强剧集证据，标题带发布元信息");
  }
  if (in.HasTitleCandidates && in.HasBilingualParentTitle) {
    return decide_cc::Set(out, "movie", 0.5, rule_id::kDecideBilingualParentMovie,
                          "文件标题命中且父目录提供双语电影名");
  }
  if (in.HasTitleCandidates) {
    return decide_cc::Set(out, "movie", 0.38, rule_id::kDecideWeakTitleMovie, "只有弱标题候选，按低置信度 movie 输出");
  }
  // Without a title candidate even a known year does not make a movie.
  decide_cc::Set(out, "unknown", 0.1, rule_id::kDecideUnknown, "没有稳定标题或结构证据");
}

// Runs for every media type, but leaves the title untouched unless the file segment gave an
// episode. The flag must be tested before FirstFileEpisode is dereferenced.
void FillEpisodeTitle(model::ParseOutcome& out, const DecisionInput& in) {
  if (!in.HasFirstFileEpisode || in.File->Index < 0) return;
  const model::Evidence& ev = *in.FirstFileEpisode;
  // "[Group] 06 Title": what follows the number is the series title.
  if (ev.Rule == rule_id::kEpisodeGroupNumberTitle) return;
  const int start = ev.TokenEnd;
  // Under these two rules a year is part of the title, so it does not end the text below.
  const bool year_in_title =
      ev.Rule == rule_id::kEpisodeBracketTitleDate || ev.Rule == rule_id::kEpisodeParentPrefixedFileYearTail;
  std::vector<std::string> parts;
  const int n = static_cast<int>(in.File->Tokens.size());
  // The episode's own token may have title text glued behind its number; it goes first, ahead of
  // the later tokens.
  if (ev.TokenStart >= 0 && ev.TokenStart < n) {
    const std::string& token = in.File->Tokens[ev.TokenStart].Text;
    std::string prefix;
    if (ev.Rule == rule_id::kEpisodeCjkTitleSuffix) prefix = decide_cc::EmbeddedCJKEpisodeSuffix(token);
    if (ev.Rule == rule_id::kEpisodeParentTitleAttachedNumberTitle) {
      prefix = decide_cc::AttachedEpisodeTitleSuffix(token);
    }
    if (!prefix.empty()) parts.push_back(std::move(prefix));
  }
  int end = n;
  // The nearest closing evidence wins, in whatever order the list is. With start 2, a release at 4
  // and a year at 5, tokens 2 and 3 remain. Evidence before the start is ignored.
  for (const model::Evidence* f : in.FileEvidence) {
    if (f->TokenStart < start) continue;
    bool ends = f->Kind == EvidenceKind::kRelease || f->Kind == EvidenceKind::kSpecial ||
                (f->Kind == EvidenceKind::kYear && !year_in_title);
    if (ends) end = std::min(end, f->TokenStart);
  }
  const std::vector<bool>& masked = *in.MaskedFileTokens;
  for (int i = std::max(start, 0); i < end; ++i) {
    // The mask may be shorter than the token list; tokens past its end count as unmasked.
    if ((i < static_cast<int>(masked.size()) && masked[i]) || in.FileMetadataTokens->count(i)) continue;
    std::string_view t = Trim(in.File->Tokens[i].Text);
    if (!t.empty()) parts.emplace_back(t);
  }
  std::string title;
  for (const std::string& p : parts) {
    if (!title.empty()) title.push_back(' ');
    title.append(p);
  }
  out.EpisodeTitle = std::move(title);
}

model::ParseOutcome Decide(model::ParseContext& ctx) {
  model::ParseOutcome out;
  DecisionInput in = BuildDecisionInput(ctx);
  out.Year = in.Year;
  out.Season = in.Season;
  out.Episode = in.Episode;
  out.EpisodeEnd = in.EpisodeEnd;
  // Moved out of the input, so later steps must read these two from the outcome.
  out.Release = std::move(in.Release);
  out.SpecialKind = std::move(in.BestSpecialKind);
  out.SpecialNumber = in.SpecialNumber;
  DecideType(out, in);
  // "Show.S2014E18": a season named by its year gives the year as well.
  if (out.MediaType == "episode" && out.Year == 0 && out.Season >= 1000 &&
      rules::IsReasonableYear(std::to_string(out.Season), ctx.CurrentYear)) {
    // The bound of 1000 keeps ordinary seasons and the -2 mark away from the year test.
    out.Year = out.Season;
  }
  FillEpisodeTitle(out, in);
  // An untraced context gives up its candidates to save a copy; a traced one keeps them and also
  // receives the reasons.
  if (!ctx.Traced) {
    out.Candidates = std::move(ctx.Candidates);
    return out;
  }
  out.Candidates = ctx.Candidates;
  ctx.DecisionReasons = out.Reasons;
  return out;
}

}  // namespace medianame::decide
