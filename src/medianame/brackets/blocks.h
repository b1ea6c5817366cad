#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/token.h"

namespace medianame::brackets {

// One bracketed block of a text; offsets are bytes in that text. Blocks do
// not nest: the first matching closer ends a block.
struct Block {
  std::string Open;
  char32_t Close = 0;
  int Start = 0;
  int ContentStart = 0;
  int ContentEnd = 0;
  int End = 0;
  std::string Content;
};

// The leading blocks of a segment's stem with what the rules ask of them,
// computed once per segment.
struct Leading {
  std::vector<Block> Blocks;
  // The release group named by the first block, or "".
  std::string Group;
  // How many leading tokens the first block covers (see LeadingBlockTokenEnd).
  int TokenEnd = 0;
};

struct TitleEpisodeDate {
  std::string Title;
  std::string EpisodeText;
  int Episode = 0;
  bool Found = false;
};

// All blocks of "[]", "【】", "()" and "（）", left to right.
std::vector<Block> Blocks(std::string_view text);
// The run of blocks at the start of the text, separated by white space or a
// lone star (★, ☆);
// the second form takes the text's blocks already found.
std::vector<Block> LeadingBlocks(std::string_view text);
std::vector<Block> LeadingBlocks(std::string_view text, const std::vector<Block>& all);

// The text with every metadata block (brackets included) cut out.
std::string StripMetadataBlocks(std::string_view text, const std::vector<std::string>& noise_words);
// Indices of the tokens that lie inside a metadata block of `blocks`.
std::set<int> MetadataTokenIndices(const std::vector<Block>& blocks, const std::vector<model::Token>& tokens,
                                   const std::vector<std::string>& noise_words);

// The release group named by the first leading block, or "".
std::string LeadingGroup(std::string_view text);
// How many leading tokens the first leading block covers (at least 1); without
// a leading block 1, or 0 when there are no tokens.
int LeadingBlockTokenEnd(std::string_view stem, const std::vector<model::Token>& tokens);
// The leading blocks of a stem, given all its blocks, and what they hold.
Leading LeadingOf(std::string_view stem, const std::vector<Block>& blocks, const std::vector<model::Token>& tokens);

// A block content without the "(END)" after a last episode's number:
// "24（END）" gives "24".
std::string_view WithoutEndMark(std::string_view content);

// The layout [title][episode][date] in a name's leading blocks.
TitleEpisodeDate LeadingTitleEpisodeDate(const std::vector<Block>& leading);

}  // namespace medianame::brackets
