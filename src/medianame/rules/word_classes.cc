#include "medianame/rules/word_classes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>

#include "medianame/chars.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/shared_tests.h"

namespace medianame::rules {
namespace {
namespace word_classes_cc {

// The longest form a list cannot hold: "nced_ep1234".
constexpr size_t kLongestForm = 11;

// FNV-1a, one byte at a time.
constexpr uint32_t kHashSeed = 2166136261u;
constexpr uint32_t HashStep(uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; }

struct WordTable {
  // Open addressing over the listed words, at most half full.
  struct Slot {
    std::string_view word;
    uint32_t classes = 0;
  };
  static constexpr size_t kSlots = 512;
  // The slot of the word, or the empty one where it would go.
  size_t IndexOf(std::string_view w, uint32_t hash) const {
    size_t k = hash & (kSlots - 1);
    while (!slots[k].word.empty() && slots[k].word != w) k = (k + 1) & (kSlots - 1);
    return k;
  }
  std::array<Slot, kSlots> slots{};
  size_t words = 0;
  size_t longest = kLongestForm;
  // Per first byte, bit n: a listed word of n bytes opens with it; most
  // tokens are ruled out before the look-up.
  std::array<uint64_t, 256> lengths{};
  // Per first byte: a numbered-special or opening-ending word opens with it.
  std::array<bool, 256> opens_numbered{};
  std::array<bool, 256> opens_opening{};
};

const WordTable& Words() {
  static const WordTable* table = [] {
    auto* t = new WordTable;
    auto add = [t](std::span<const std::string_view> words, uint32_t bit) {
      for (std::string_view w : words) {
        uint32_t hash = kHashSeed;
        for (char c : w) hash = HashStep(hash, c);
        WordTable::Slot& slot = t->slots[t->IndexOf(w, hash)];
        if (slot.word.empty() && ++t->words > WordTable::kSlots / 2) std::abort();
        slot.word = w;
        slot.classes |= bit;
        t->longest = std::max(t->longest, w.size());
        // No token of 64 bytes or more is looked up.
        if (w.size() < 64) t->lengths[static_cast<unsigned char>(w[0])] |= uint64_t{1} << w.size();
      }
    };
    for (std::string_view w : kNumberedSpecialWords) t->opens_numbered[static_cast<unsigned char>(w[0])] = true;
    for (std::string_view w : kOpeningEndingWords) t->opens_opening[static_cast<unsigned char>(w[0])] = true;
    add(kResolutionWords, kResolutionWord);
    add(kSourceWords, kSourceWord);
    add(kCodecWords, kCodecWord);
    add(kAudioWords, kAudioWord);
    add(kContainerWords, kContainerWord);
    add(kExtraKindWords, kExtraKind);
    add(kLanguageWords, kLanguageWord);
    add(kEditionWords, kEditionWord);
    add(kTailLanguageWords, kTailLanguageWord);
    add(kEpisodeWords, kEpisodeWord);
    add(kSeasonWords, kSeasonWord);
    add(kEpisodeWordsAfterNumber, kEpisodeWordAfterNumber);
    return t;
  }();
  return *table;
}

// 1080p, 1280x720.
bool IsResolutionForm(std::string_view w) {
  if (w.ends_with('p')) return IsAsciiNumber(w.substr(0, w.size() - 1), 3, 4);
  const size_t x = w.find('x');
  return x != std::string_view::npos && IsAsciiNumber(w.substr(0, x), 3, 4) && IsAsciiNumber(w.substr(x + 1), 3, 4);
}

// What follows a special word: "2" of "ED2", "_ep3" of "NCOP_EP3".
bool IsNumberedSpecialRest(std::string_view rest) { return IsAsciiNumber(rest, 1, 4); }
bool IsOpeningEndingRest(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.starts_with("_e") || rest.starts_with('e')) {
    rest.remove_prefix(rest[0] == '_' ? 2 : 1);
    if (rest.starts_with('p')) rest.remove_prefix(1);
  }
  return IsAsciiNumber(rest, 1, 4);
}

template <typename RestTest>
bool WordThen(std::string_view w, std::span<const std::string_view> words, RestTest rest) {
  for (std::string_view word : words) {
    if (w.starts_with(word) && rest(w.substr(word.size()))) return true;
  }
  return false;
}

// U+0100..U+017F and U+2000..U+2FFF hold the characters that case-blind
// matching folds onto ASCII letters (U+0130 to i, U+017F to s, U+212A to k);
// a text with a lead byte of them (C4, C5, E2) is rare, and the patterns and
// word tests themselves answer.
uint32_t ClassesByPattern(std::string_view text) {
  const RulePatterns& p = Patterns();
  const std::pair<const Pattern*, uint32_t> members[] = {
      {&p.resolution_word, kResolutionWord}, {&p.source_word, kSourceWord},
      {&p.codec_word, kCodecWord},           {&p.audio_word, kAudioWord},
      {&p.container_word, kContainerWord},   {&p.numbered_special, kNumberedSpecial},
      {&p.extra_kind, kExtraKind},           {&p.opening_ending, kOpeningEnding},
      {&p.course_part, kCoursePart},         {&p.tail_language_word, kTailLanguageWord}};
  uint32_t classes = 0;
  if (IsLanguageWord(text)) classes |= kLanguageWord;
  if (IsEditionWord(text)) classes |= kEditionWord;
  for (const auto& [pattern, bit] : members) {
    if (pattern->Test(text)) classes |= bit;
  }
  return classes;
}

// The number-word classes of a text whose letters past ASCII may be
// capitals ("Серия", "BÖLÜM"): the lists hold the lower-case forms.
uint32_t NumberWordClassesOf(std::string_view text) {
  const WordTable& table = Words();
  const std::string lowered = Lower(text);
  if (lowered.size() > table.longest) return 0;
  uint32_t hash = kHashSeed;
  for (char c : lowered) hash = HashStep(hash, c);
  return table.slots[table.IndexOf(lowered, hash)].classes & kNumberWordClasses;
}

}  // namespace word_classes_cc
}  // namespace

uint32_t WordClassesOf(std::string_view text) {
  const word_classes_cc::WordTable& table = word_classes_cc::Words();
  char lowered[64];
  if (text.empty() || text.size() > table.longest || text.size() > sizeof lowered) return 0;
  // Past ASCII, only the characters of the lead bytes below match anything
  // but themselves case-blind, and every word's characters past ASCII are
  // caseless: lowering ASCII is enough for the rest.
  bool digits_only = true;
  bool folds = false;
  // Lead bytes of the capitals of Latin-1 and of Cyrillic.
  bool capitals = false;
  uint32_t hash = word_classes_cc::kHashSeed;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char b = static_cast<unsigned char>(c);
    digits_only = digits_only && c >= '0' && c <= '9';
    folds = folds || b == 0xC4 || b == 0xC5 || b == 0xE2;
    capitals = capitals || b == 0xC3 || b == 0xD0 || b == 0xD1;
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    hash = word_classes_cc::HashStep(hash, lowered[i]);
  }
  // Every class word holds something other than an ASCII digit (a letter,
  // the dot of 5.1 or a CJK word): years and episode numbers need no search.
  if (digits_only) return 0;
  const uint32_t number_words = folds || capitals ? word_classes_cc::NumberWordClassesOf(text) : 0;
  if (folds) return word_classes_cc::ClassesByPattern(text) | number_words;
  const std::string_view w(lowered, text.size());
  const unsigned char first = static_cast<unsigned char>(w[0]);
  uint32_t classes = 0;
  if ((table.lengths[first] >> w.size()) & 1) classes = table.slots[table.IndexOf(w, hash)].classes;
  // The resolution forms open with a digit, a course part with p.
  if (first >= '0' && first <= '9' && word_classes_cc::IsResolutionForm(w)) classes |= kResolutionWord;
  if (table.opens_numbered[first] &&
      word_classes_cc::WordThen(w, kNumberedSpecialWords, word_classes_cc::IsNumberedSpecialRest)) {
    classes |= kNumberedSpecial;
  }
  if (table.opens_opening[first] &&
      word_classes_cc::WordThen(w, kOpeningEndingWords, word_classes_cc::IsOpeningEndingRest)) {
    classes |= kOpeningEnding;
  }
  if (first == 'p' && IsAsciiNumber(w.substr(1), 1, 3)) classes |= kCoursePart;
  return classes | number_words;
}

const std::vector<uint32_t>& TokenWordClasses(model::ParseContext& ctx, const model::Segment& seg) {
  // A segment without a mirror gets a scratch list, good until the next call.
  thread_local std::vector<uint32_t> scratch;
  const bool mirrored = seg.Index >= 0 && seg.Index < static_cast<int>(ctx.SegmentParses.size());
  std::vector<uint32_t>& classes = mirrored ? ctx.SegmentParses[seg.Index].WordClasses : scratch;
  if (!mirrored) scratch.clear();
  if (classes.size() != seg.Tokens.size()) {
    classes.clear();
    classes.reserve(seg.Tokens.size());
    for (const model::Token& token : seg.Tokens) classes.push_back(WordClassesOf(Trim(token.Text)));
  }
  return classes;
}

}  // namespace medianame::rules
