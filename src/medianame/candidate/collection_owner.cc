#include "medianame/candidate/collection_owner.h"

#include <re2/re2.h>

#include <array>
#include <map>
#include <memory>

#include "medianame/candidate/patterns.h"
#include "medianame/chars.h"

namespace medianame::candidate {
namespace {

// The "owner, year, rest" patterns of one refinement, compiled once for each
// owner met; owned by the refinement, so parses share nothing.
class OwnerPrefixPatterns {
 public:
  // The rest after the owner and a year at the start of the value.
  bool MatchRest(const std::string& owner, std::string_view value, std::string_view* rest) {
    auto it = patterns_.find(owner);
    if (it == patterns_.end()) {
      auto re = std::make_unique<RE2>("^" + RE2::QuoteMeta(owner) + R"((19\d\d|20\d\d)(.+)$)");
      it = patterns_.emplace(owner, std::move(re)).first;
    }
    re2::StringPiece year, tail;
    if (!it->second->ok() ||
        !RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), *it->second, &year, &tail)) {
      return false;
    }
    *rest = std::string_view(tail.data(), tail.size());
    return true;
  }

 private:
  std::map<std::string, std::unique_ptr<RE2>> patterns_;
};

}  // namespace

void RefineCollectionOwnerPrefixedCandidates(model::ParseContext& ctx) {
  const CandidatePatterns& p = Patterns();
  OwnerPrefixPatterns owners;
  std::vector<model::TitleCandidate> added;
  const int segments = static_cast<int>(ctx.Segments.size());
  for (model::TitleCandidate& c : ctx.Candidates) {
    if (c.Segment <= 0 || c.Segment >= segments) continue;
    std::array<std::string_view, 1> owner;
    if (!p.collection_owner.Find(ctx.Segments[c.Segment - 1].Stem, owner)) continue;
    std::string_view tail;
    if (!owners.MatchRest(std::string(owner[0]), Trim(c.Value), &tail)) continue;
    std::string rest(Trim(tail));
    if (rest.empty()) continue;
    c.Value = rest;
    c.Rule = "candidate.collection_owner_prefix_trimmed";
    std::array<std::string_view, 2> split;
    if (p.cjk_latin_split.Find(rest, split)) {
      std::string cjk(Trim(split[0]));
      std::string latin(Trim(split[1]));
      c.Value = cjk;
      added.push_back(
          {latin, c.Source, "secondary", c.Score - 1, c.Segment, "candidate.collection_owner_bilingual_split"});
      added.push_back({cjk + " " + latin, c.Source, "secondary", c.Score - 2, c.Segment,
                       "candidate.collection_owner_bilingual_split"});
    }
    ctx.AddComposeReason("candidate.collection_owner_prefix_trimmed", "合集归属人和连写年份从条目标题前缀中移除");
  }
  ctx.Candidates.insert(ctx.Candidates.end(), added.begin(), added.end());
}

}  // namespace medianame::candidate
