#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace medianame::brackets {

// A block content that holds only release metadata: site names, groups,
// resolution, codec, subtitle and special words, ranges.
bool IsMetadataContent(std::string_view content, const std::vector<std::string>& noise_words);
// As IsMetadataContent, for a trimmed content that its caller has already
// found to name no group (IsGroupContent is false).
bool IsNonGroupMetadataContent(std::string_view content, const std::vector<std::string>& noise_words);
// A block content that names a release group.
bool IsGroupContent(std::string_view content);

// III to XXX (not I, II, V, X, XI), after trimming and upper-casing.
bool IsRomanSequelToken(std::string_view text);

// A restoration of the picture ("4K超高清修复", "高清修复版"), any case.
bool IsRestorationLabel(std::string_view text);

// One of the known release-group names (compared lower-cased, whole).
bool IsKnownGroupName(std::string_view text);

// Noise words trimmed and lower-cased, empty ones dropped: the form every
// noise-word list of the parser's stages is given in.
std::vector<std::string> NormalizeNoiseWords(const std::vector<std::string>& words);

// True when the lower-cased text matches a noise word (normalised as above):
// a word of up to three characters must equal it, a longer one need only
// occur inside it.
bool MatchesNoiseWord(std::string_view lowered, const std::vector<std::string>& noise_words);

// "site.tv", "www.some-site.com": a content that is a site's address alone.
bool IsSiteAddressContent(std::string_view content);

// "com", "net" and "org": noise words that are site noise only as the last
// part of a site address ("site.com"); alone they are title words ("Fishing
// Net", "Dot Com Summer").
bool IsAddressOnlyNoiseWord(std::string_view lowered);

// Noise words filed by their first byte, for a stage that asks every token
// of a parse against one list: only the words that open with a byte of the
// text are compared.
class NoiseWordIndex {
 public:
  // The words normalised as above.
  explicit NoiseWordIndex(const std::vector<std::string>& noise_words);
  // As MatchesNoiseWord over the same words.
  bool Matches(std::string_view lowered) const;

 private:
  struct Word {
    std::string Text;
    // The word counts where it occurs inside a text, not only as the whole.
    bool Inside = false;
  };
  // Sorted by first byte; the words opening with byte b are
  // words_[first_[b], first_[b + 1]).
  std::vector<Word> words_;
  std::array<uint32_t, 257> first_{};
};

}  // namespace medianame::brackets
