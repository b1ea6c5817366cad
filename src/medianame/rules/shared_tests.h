#pragma once

#include <string_view>

namespace medianame::rules {

// Four digits from 1880 to 2099, at most two years after current_year.
bool IsReasonableYear(std::string_view text, int current_year);
// III to XXX (not I, II, V, X, XI), after trimming and upper-casing.
bool IsRomanSequelToken(std::string_view text);
// At least three letters, every letter an ASCII capital.
bool IsAllCapsWord(std::string_view text);
// Eight hexadecimal digits: a release checksum.
bool IsChecksum(std::string_view text);
// "NN集" or "共NN话": a count of episodes.
bool IsEpisodeCount(std::string_view text);
// com, net, org, info, cc, cn or tv.
bool IsDomainSuffixToken(std::string_view text);

// The release language and edition word sets: the lower-cased text is a
// member.
bool IsLanguageWord(std::string_view text);
bool IsEditionWord(std::string_view text);

}  // namespace medianame::rules
