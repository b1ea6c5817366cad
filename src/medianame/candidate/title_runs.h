#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::candidate {

// Title runs: maximal stretches of cleaned, unclaimed tokens of a segment,
// classified as "title", "descriptor", "packaging", "container" or "group".
std::vector<model::TitleRun> CollectDetailedTitleRuns(const model::ParseContext& ctx, int from, int to,
                                                      const model::Segment& seg);
std::vector<std::string> CollectTitleRuns(const model::ParseContext& ctx, int from, int to, const model::Segment& seg);
// The runs of the segment's title zone.
std::vector<model::TitleRun> LocalTitleRuns(const model::ParseContext& ctx, const model::Segment& seg);
// Stores the local runs of every segment in its mirror.
void SyncSegmentTitleRuns(model::ParseContext& ctx);
// The single title run of a range that also holds leftovers, else "".
std::string PreferredLocalRunTitle(const model::ParseContext& ctx, int from, int to, const model::Segment& seg);

// The stored runs of kind "title", and the count of the other kinds.
const std::vector<model::TitleRun>& StoredTitleRuns(const model::ParseContext& ctx, const model::Segment& seg);
int StoredNonTitleRunCount(const model::ParseContext& ctx, const model::Segment& seg);

std::string ClassifyTitleRunKind(std::string_view value);
// The value trimmed and, for a title, without its end stars and a dubbed-pack
// word after the title: always a part of the value.
std::string_view NormalizeTitleRunValue(std::string_view value, std::string_view kind);
bool LooksLikeStructuredBlockTitle(std::string_view value);
bool LooksLikeTitleExtensionBlock(std::string_view value);
bool LooksLikeTitleBoundaryBlock(std::string_view value);
// A category or season label of a release ("国漫", "★04月新番★"), never a title.
bool LooksLikeCategoryLabel(std::string_view value);

}  // namespace medianame::candidate
