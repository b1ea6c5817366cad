#pragma once

#include <string>
#include <string_view>

namespace medianame::model {

// A run of tokens [StartToken, EndToken) of one segment that may form a title.
// Here and in TitleCandidate, Rule names a static string.
struct TitleRun {
  int StartToken = 0;
  int EndToken = 0;
  std::string Value;
  std::string Kind;
  int Score = 0;
  std::string_view Rule;
};

// One proposed title: Source is "file", "parent" or "ancestor", Role
// "primary" or "secondary".
struct TitleCandidate {
  std::string Value;
  std::string Source;
  std::string Role;
  int Score = 0;
  int Segment = 0;
  std::string_view Rule;
};

// An explanation line: the dotted step name and a sentence.
struct Reason {
  std::string Rule;
  std::string Message;
};

}  // namespace medianame::model
