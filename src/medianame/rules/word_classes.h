#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "medianame/model/parse_context.h"

namespace medianame::rules {

// The whole-word classes the release and special rules ask of every token,
// looked up in the word lists the class patterns are built from instead of
// one pattern run per class. Each class is one bit.
enum WordClass : uint32_t {
  kResolutionWord = 1u << 0,
  kSourceWord = 1u << 1,
  kCodecWord = 1u << 2,
  kAudioWord = 1u << 3,
  kContainerWord = 1u << 4,
  kNumberedSpecial = 1u << 5,
  kExtraKind = 1u << 6,
  kOpeningEnding = 1u << 7,
  kCoursePart = 1u << 8,
  // IsLanguageWord, IsEditionWord and the tail-language pattern.
  kLanguageWord = 1u << 9,
  kEditionWord = 1u << 10,
  kTailLanguageWord = 1u << 11,
  // Episode and season words of several languages, each a row of its list
  // with the guard its readers hold it to: a number follows the word (the
  // first two) or stands right before it (the third), and that number is no
  // year.
  kEpisodeWord = 1u << 12,
  kSeasonWord = 1u << 13,
  kEpisodeWordAfterNumber = 1u << 14,
};

inline constexpr uint32_t kReleaseWordClasses =
    kResolutionWord | kSourceWord | kCodecWord | kAudioWord | kContainerWord;
inline constexpr uint32_t kSpecialWordClasses = kNumberedSpecial | kExtraKind | kOpeningEnding | kCoursePart;
inline constexpr uint32_t kNumberWordClasses = kEpisodeWord | kSeasonWord | kEpisodeWordAfterNumber;

// The classes of one trimmed token: the bit of every class pattern or word
// test that matches it.
uint32_t WordClassesOf(std::string_view text);

// The classes of each token of the segment (its text trimmed), worked out on
// first use and kept in the segment's mirror.
const std::vector<uint32_t>& TokenWordClasses(model::ParseContext& ctx, const model::Segment& seg);

}  // namespace medianame::rules
