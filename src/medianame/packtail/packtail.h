#pragma once

#include <string>
#include <string_view>

namespace medianame::packtail {

// A Chinese packaging tail found in a token: Kind is the rule name
// ("pack_tail.cn_subtitle_pack", ...), Title the title part glued in front of
// the tail (empty when the whole token is the tail).
struct Match {
  std::string_view Kind;
  std::string Title;
  bool Found = false;
};

// The test for tokens of the file segment.
Match MatchToken(std::string_view token);
// The test for tokens of folder segments: MatchToken plus two more tail forms.
Match MatchDirectoryToken(std::string_view token);

}  // namespace medianame::packtail
