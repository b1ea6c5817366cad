/*
 * Condenses a finished parse context into the one DecisionInput that the decision reads.
 * BuildDecisionInput first collects the years that episodes suppress, then walks the evidence once
 * in recorded order, keeping running winners for year, season, episode and special kind and
 * handing release values to FillRelease. As it is a single pass, several results depend on which
 * finding was recorded first. Afterwards it adds flags from title candidates and folder names. The
 * result holds pointers into the context's evidence, segments and masks, so those lists must not
 * grow or move while it is in use.
 */
#include "medianame/decide/input.h"

#include <array>
#include <utility>

#include "medianame/candidate/build.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/patterns.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::decide {

using model::EvidenceKind;

namespace {
namespace input_cc {

// The entries are written in lower case because LowerIsOneOf is what compares folder names with
// them.
constexpr auto kDemoOrEventDirectories =
    std::to_array<std::string_view>({"network", "【tgc】tokyo girls collection", "杜比视界+杜比全景声演示片"});

using YearToken = std::pair<int, int>;

// Collects the (segment, token) positions at which a year is to be ignored. Episode evidence
// counts only in the file segment and with the suppressing trait, while masks of the two named
// rules count in any segment. Spans are half-open: an episode over [3, 5) suppresses years that
// start at token 3 or 4.
std::set<YearToken> CollectSuppressedYearTokens(const model::ParseContext& ctx, int file_index) {
  std::set<YearToken> out;
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Kind != EvidenceKind::kEpisode || ev.Segment != file_index || !(ev.Traits & rule_id::kSuppressesFileYear)) {
      continue;
    }
    for (int t = ev.TokenStart; t < ev.TokenEnd; ++t) out.insert({ev.Segment, t});
  }
  for (const model::Mask& m : ctx.Masks) {
    if (m.Rule != rule_id::kEpisodeRangeContextSegment && m.Rule != rule_id::kEpisodeCollectionMetaSegment) continue;
    for (int t = m.Start; t < m.End; ++t) out.insert({m.Segment, t});
  }
  return out;
}

// Ranks competing episodes: anything beats none, then greater strength wins, then the file
// segment, then the deeper folder; a full tie keeps the earlier finding. At equal strength with
// the file at index 2, an episode of folder 1 replaces one of folder 0, and the file's replaces
// either.
bool ShouldPreferEpisodeEvidence(const DecisionInput& in, const model::Evidence& ev) {
  if (in.Episode == 0 || ev.Strength > in.EpisodeStrength) return true;
  if (ev.Strength != in.EpisodeStrength) return false;
  if (ev.Segment == in.FileIndex) return in.EpisodeSegment != in.FileIndex;
  return in.EpisodeSegment != in.FileIndex && ev.Segment > in.EpisodeSegment;
}

// A CJK character here is a code point of U+4E00..U+9FFF, U+3040..U+30FF or
// U+AC00..U+D7AF.
bool HasHanLike(std::string_view text) {
  bool found = false;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    found = found || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF);
  });
  return found;
}

bool HasAsciiLetter(std::string_view text) {
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// Sets two flags. The event flag looks at parent and ancestor titles in lower case and skips those
// of the file. The bilingual flag needs a parent title in both scripts that contains the file
// title with the same case: "Naruto" under "火影忍者 Naruto" sets it, "naruto" does not.
void CollectTitleContext(DecisionInput& in, const std::vector<model::TitleCandidate>& candidates) {
  std::string_view file_title, first_parent, bilingual_parent;
  for (const model::TitleCandidate& c : candidates) {
    std::string_view v = Trim(c.Value);
    if (v.empty()) continue;
    if (c.Source == "file") {
      if (file_title.empty()) file_title = v;
      continue;
    }
    if (c.Source == "parent") {
      if (first_parent.empty()) first_parent = v;
      if (bilingual_parent.empty() && HasHanLike(v) && HasAsciiLetter(v)) bilingual_parent = v;
    } else if (c.Source != "ancestor") {
      continue;
    }
    std::string lower = Lower(v);
    if (lower.find("tokyo girls") != std::string::npos || lower.find("tgc") != std::string::npos) {
      in.HasEventCollectionTitle = true;
    }
  }
  // A parent title in both scripts is preferred even when it is listed after a plain one, which
  // would otherwise hide it.
  const std::string_view parent = bilingual_parent.empty() ? first_parent : bilingual_parent;
  in.HasBilingualParentTitle = in.FileIndex > 0 && !file_title.empty() && !parent.empty() &&
                               parent.find(file_title) != std::string::npos && HasHanLike(parent) &&
                               HasAsciiLetter(parent);
}

// Walks from the nearest folder outwards and stops at the first match. A file at index 0 has no
// folder, so the flag stays false.
void CollectAncestorContext(DecisionInput& in, const std::vector<model::Segment>& segments) {
  if (in.FileIndex <= 0 || in.FileIndex >= static_cast<int>(segments.size())) return;
  for (int i = in.FileIndex - 1; i >= 0; --i) {
    if (LowerIsOneOf(Trim(segments[i].Raw), kDemoOrEventDirectories)) {
      in.InDemoOrEventDirectory = true;
      return;
    }
  }
}

// The spelling that arrives first is the one kept.
void AppendUnique(std::vector<std::string>& list, std::string_view value) {
  for (const std::string& v : list) {
    if (util::EqualFold(v, value)) return;
  }
  list.emplace_back(value);
}

}  // namespace input_cc
}  // namespace

// Splits at the first colon, so the text after it may hold more of them; a value without a colon
// or with an unknown key changes nothing. The helper `first` writes only into an empty field,
// which is why some branches clear a weaker value before calling it.
void FillRelease(ReleaseInfo& release, std::string_view value) {
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view key = value.substr(0, colon);
  std::string_view rest = value.substr(colon + 1);
  auto first = [&](std::string& field) {
    if (field.empty()) field = rest;
  };
  if (key == "resolution") {
    // "UHD.BluRay.2160p": a label of the size yields to the height after it.
    if (LowerIsOneOf(release.Resolution, rules::kResolutionLabelWords) && rest.ends_with('p') &&
        IsAsciiNumber(rest.substr(0, rest.size() - 1), 3, 4)) {
      release.Resolution.clear();
    }
    first(release.Resolution);
  } else if (key == "source") {
    // "AMZN.WEB-DL": the service's tag yields to the WEB source after it.
    if (LowerIsOneOf(release.Source, rules::kStreamingServiceWords) && Lower(rest).starts_with("web")) {
      release.Source.clear();
    }
    first(release.Source);
  } else if (key == "codec") {
    // "DV.HDR10.HEVC", "10bit.x265": the dynamic range or colour depth
    // yields to the codec after it.
    if (LowerIsOneOf(release.Codec, rules::kDynamicRangeWords) && !LowerIsOneOf(rest, rules::kDynamicRangeWords)) {
      // For "DV", "HDR10", "HEVC" the field goes from DV to DV to HEVC. A range word that comes
      // after the codec finds the field filled and is dropped.
      release.Codec.clear();
    }
    first(release.Codec);
  } else if (key == "audio") {
    first(release.Audio);
  } else if (key == "group") {
    first(release.Group);
  } else if (key == "container") {
    first(release.Container);
  } else if (key == "language") {
    input_cc::AppendUnique(release.Languages, rest);
  } else if (key == "edition") {
    input_cc::AppendUnique(release.Editions, rest);
  }
}

// Text that starts with one of the prefixes collapses to it: "ncop2" gives "NCOP" and "op01" gives
// "OP", while "Menu" gives "menu". The results differ in case, so compare them as SpecialKindScore
// does, after folding.
std::string SpecialKind(std::string_view value) {
  std::string upper = Upper(value);
  std::string_view u = upper;
  for (std::string_view prefix : {"NCOP", "NCED", "OP", "ED"}) {
    if (u.starts_with(prefix)) return std::string(prefix);
  }
  if (u.find("COURSE") != std::string_view::npos) return "course_part";
  return Lower(upper);
}

// A kind not listed here, such as "course_part", scores 30 and so outranks the menu and trailer
// group at 20. The bonuses reach 15 and can lift a kind past its neighbour: a numbered OP in the
// file scores 105 and beats an unnumbered folder NCOP at 100.
int SpecialKindScore(std::string_view kind, int file_index, const model::Evidence& ev) {
  std::string k = Upper(Trim(kind));
  int score = 30;
  if (k == "NCOP" || k == "NCED") {
    score = 100;
  } else if (k == "OP" || k == "ED") {
    score = 90;
  } else if (k == "OVA" || k == "OAD") {
    score = 80;
  } else if (k == "SP") {
    score = 70;
  } else if (k == "MENU" || k == "BONUS" || k == "EXTRA" || k == "EXTRAS" || k == "SAMPLE" || k == "PREVIEW" ||
             k == "TRAILER") {
    score = 20;
  }
  if (ev.Segment == file_index) score += 10;
  if (ev.IntValue > 0) score += 5;
  return score;
}

DecisionInput BuildDecisionInput(const model::ParseContext& ctx) {
  DecisionInput in;
  in.FileIndex = candidate::FileSegmentIndex(ctx);
  // These empty fallbacks keep File and MaskedFileTokens non-null when there is no file segment.
  // They are created once and never freed, so pointers to them stay valid.
  static const model::Segment* no_file = new model::Segment;
  static const std::vector<bool>* no_masks = new std::vector<bool>;
  const bool has_file = in.FileIndex >= 0 && in.FileIndex < static_cast<int>(ctx.Segments.size());
  in.File = has_file ? &ctx.Segments[in.FileIndex] : no_file;
  in.MaskedFileTokens = in.FileIndex >= 0 && in.FileIndex < static_cast<int>(ctx.SegmentParses.size())
                            ? &ctx.SegmentParses[in.FileIndex].Masked
                            : no_masks;
  in.HasTitleCandidates = !ctx.Candidates.empty();
  in.HasComposeReasons = !ctx.ComposeReasons.empty();
  // This has to run before the walk, since a year may be recorded ahead of the episode that
  // suppresses it.
  const std::set<input_cc::YearToken> suppressed = input_cc::CollectSuppressedYearTokens(ctx, in.FileIndex);
  int best_special_score = -1;
  int best_special_segment = -1;
  in.FileEvidence.reserve(ctx.Evidence.size());
  int zero_season_token = -1;
  int strong_season_segment = -1;
  int strong_season_strength = 0;
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Kind == EvidenceKind::kYear && suppressed.count({ev.Segment, ev.TokenStart})) continue;
    const bool in_file = ev.Segment == in.FileIndex;
    switch (ev.Kind) {
      case EvidenceKind::kYear:
        // The first year may come from any segment; a later one replaces it only from the file or
        // its direct folder. With the file at index 3, a later year in folder 0 is passed over and
        // one in folder 2 is taken.
        if (in.Year == 0 || ev.Segment >= in.FileIndex - 1) in.Year = ev.IntValue;
        if (in_file) {
          in.HasFileYear = true;
          in.FileEvidence.push_back(&ev);
        }
        break;
      case EvidenceKind::kSeason:
        // Remembered for the episode case below, which can pair "S00" with "E00" only if the
        // season was recorded first.
        if (in_file && ev.IntValue == 0) zero_season_token = ev.TokenStart;
        // "s19e09_s20e14": of two codes of one name as sure as each other,
        // the first names the season.
        if (ev.IntValue > 0 &&
            (in.Season == 0 ||
             (ev.Strength >= 90 && (strong_season_segment != ev.Segment || ev.Strength > strong_season_strength)) ||
             ev.Segment < in.FileIndex)) {
          // A folder's season replaces the current one at any strength. Once a season is set, one
          // from the file needs at least 90 and must also beat a strong season already kept from
          // the file.
          in.Season = ev.IntValue;
          if (ev.Strength >= 90) {
            strong_season_segment = ev.Segment;
            strong_season_strength = ev.Strength;
          }
        }
        break;
      case EvidenceKind::kEpisode:
        if (ev.IntValue > 0 && input_cc::ShouldPreferEpisodeEvidence(in, ev)) {
          in.Episode = ev.IntValue;
          in.EpisodeStrength = ev.Strength;
          in.EpisodeSegment = ev.Segment;
        }
        // Unlike the winner above, this also counts episode 0 and findings that lost.
        if (ev.Strength >= 80) in.HasStrongEpisode = true;
        if (in_file) {
          // First means first recorded; token positions are not compared.
          if (!in.HasFirstFileEpisode) {
            in.FirstFileEpisode = &ev;
            in.HasFirstFileEpisode = true;
          }
          if (ev.Traits & rule_id::kStrongInFile) in.HasStrongFileEpisodeRule = true;
          if (ev.IntValue == 0) in.HasFileEpisodeZero = true;
          if (ev.IntValue == 0 && ev.TokenStart == zero_season_token) in.HasFileSeasonEpisodeZero = true;
        }
        break;
      case EvidenceKind::kEpisodeRange:
        // A range of a folder ("01-12/05.mkv") names the pack, not this file.
        if (in_file && in.Episode < ev.IntValue) in.EpisodeEnd = ev.IntValue;
        break;
      case EvidenceKind::kRelease:
        in.HasRelease = true;
        FillRelease(in.Release, ev.Value);
        if (in_file) {
          in.FileEvidence.push_back(&ev);
          // Keeps the leftmost release start in the file whatever the order of recording; -1 means
          // none so far.
          if (in.ReleaseTokenStart < 0 || in.ReleaseTokenStart > ev.TokenStart) in.ReleaseTokenStart = ev.TokenStart;
        }
        break;
      case EvidenceKind::kSpecial: {
        std::string kind = SpecialKind(ev.Value);
        int score = SpecialKindScore(kind, in.FileIndex, ev);
        // Equal scores go to the deeper segment, and within one segment the earlier finding stays.
        if (score > best_special_score || (score == best_special_score && ev.Segment > best_special_segment)) {
          in.BestSpecialKind = kind;
          best_special_score = score;
          best_special_segment = ev.Segment;
        }
        if (ev.IntValue > 0) in.SpecialNumber = ev.IntValue;
        if (ev.Rule == rule_id::kSpecialSerialKind || ev.Rule == rule_id::kSpecialOpEd) in.HasSerialSpecial = true;
        if (in_file) in.FileEvidence.push_back(&ev);
        break;
      }
      case EvidenceKind::kNoise:
        break;
    }
  }
  // An episode found after the range may lie beyond its end.
  if (in.EpisodeEnd <= in.Episode) in.EpisodeEnd = 0;
  // An index outside the segments yields a shared empty set, so this pointer is not null even
  // without a file.
  in.FileMetadataTokens = &ctx.SegmentMetadataTokens(in.FileIndex);
  input_cc::CollectTitleContext(in, ctx.Candidates);
  input_cc::CollectAncestorContext(in, ctx.Segments);
  return in;
}

}  // namespace medianame::decide
