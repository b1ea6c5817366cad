#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/brackets/content.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::rules {

// Records what tokens say about the release rather than the title: years,
// resolution, source, codec, audio, container, checksum, language and edition
// words, site noise, scores, date prefixes and Chinese packaging tails.
class ReleaseRule : public Rule {
 public:
  explicit ReleaseRule(const std::vector<std::string>& noise_words)
      : noise_words_(brackets::NormalizeNoiseWords(noise_words)) {}
  void Apply(model::ParseContext& ctx) const override;
  std::string_view ID() const override { return rule_id::kReleaseTokens; }

 private:
  void ApplySegment(model::ParseContext& ctx, const model::Segment& seg) const;

  brackets::NoiseWordIndex noise_words_;
};

// The "release" evidence key:text over one token, masked under `rule`, the
// static name "release.<key>".
void AddReleaseEvidence(model::ParseContext& ctx, int segment, int token, std::string_view rule, std::string_view text,
                        int strength);
// A "supplemental" noise span [start, end), masked; nothing when empty.
void AddSupplementalMask(model::ParseContext& ctx, int segment, int start, int end, std::string_view rule,
                         int strength = 35);

// A two-digit "NN版" year: 1900+n when n lies after the current year plus two
// (mod 100), else 2000+n.
int InferVersionYear(int two_digits, int current_year);

// A plausible year written onto the end of a title ("某剧2019").
bool IsEmbeddedTailYear(std::string_view token, int current_year, int* year);

// A release word that the release rule leaves to a Latin title outside the
// release tail: an edition word ("Uncut.Gems", "Extended.Family") or a
// source that is one only in the tail ("Deep.Web", "Cam").
bool IsReleaseWordOfTitles(std::string_view word);

// Site domain suffix at token j (com, net, ..., or "me" after a www token).
bool IsSiteDomainSuffixToken(const std::vector<model::Token>& tokens, int j);

}  // namespace medianame::rules
