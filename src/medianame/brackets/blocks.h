#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/block.h"
#include "medianame/model/parse_context.h"
#include "medianame/model/token.h"

namespace medianame::brackets {

struct TitleEpisodeDate {
  std::string Title;
  std::string EpisodeText;
  int Episode = 0;
  bool Found = false;
};

// All blocks of "[]", "【】", "()" and "（）", left to right.
std::vector<model::Block> Blocks(std::string_view text);
// The run of blocks at the start of the text, separated by white space or a
// lone star (★, ☆);
// the second form takes the text's blocks already found.
std::vector<model::Block> LeadingBlocks(std::string_view text);
std::vector<model::Block> LeadingBlocks(std::string_view text, const std::vector<model::Block>& all);

// The text with every metadata block (brackets included) cut out.
std::string StripMetadataBlocks(std::string_view text, const std::vector<std::string>& noise_words);
// Indices of the tokens that lie inside a metadata block of `blocks`.
std::set<int> MetadataTokenIndices(const std::vector<model::Block>& blocks, const std::vector<model::Token>& tokens,
                                   const std::vector<std::string>& noise_words);

// The release group named by the first leading block, or "".
std::string LeadingGroup(std::string_view text);
// How many leading tokens the first leading block covers (at least 1); without
// a leading block 1, or 0 when there are no tokens.
int LeadingBlockTokenEnd(std::string_view stem, const std::vector<model::Token>& tokens);
// The leading blocks of a stem, given all its blocks, and what they hold.
model::Leading LeadingOf(std::string_view stem, const std::vector<model::Block>& blocks,
                         const std::vector<model::Token>& tokens);

// A block content without the "(END)" after a last episode's number:
// "24（END）" gives "24".
std::string_view WithoutEndMark(std::string_view content);

// Works out the blocks, the leading blocks and the metadata tokens of every
// segment of a new context, once, for the rules to read.
void FindSegmentBlocks(model::ParseContext& ctx);

// The layout [title][episode][date] in a name's leading blocks.
TitleEpisodeDate LeadingTitleEpisodeDate(const std::vector<model::Block>& leading);

}  // namespace medianame::brackets
