#pragma once

#include <string>
#include <vector>

namespace medianame::model {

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
  // How many leading tokens the first block covers (see
  // brackets::LeadingBlockTokenEnd).
  int TokenEnd = 0;
};

}  // namespace medianame::model
