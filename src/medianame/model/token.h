#pragma once

#include <string>
#include <vector>

namespace medianame::model {

// One word of a segment's stem. Start and End are byte offsets in the stem;
// a token joined from two words may carry a text that differs from the bytes
// it spans.
struct Token {
  std::string Text;
  int Start = 0;
  int End = 0;
};

// One component of a parsed path: folders first, the file last.
struct Segment {
  int Index = 0;
  std::string Raw;
  std::string Stem;
  bool IsFile = false;
  std::vector<Token> Tokens;
};

}  // namespace medianame::model
