#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mediaprobe::subtitle {

// The extension of a file name from its last full stop ("" without one).
std::string NameExtension(std::string_view name);
// The name without its extension.
std::string NameStem(std::string_view name);

// True for ".srt", ".ass", ".ssa", ".vtt", ".sub" and ".idx" in any case.
bool IsSubtitleExtension(std::string_view ext);

// The pieces of a name between blanks, hyphens, full stops and underscores,
// trimmed, empty pieces dropped.
std::vector<std::string> TokenizeSubtitleName(std::string_view text);
std::string NormalizeSubtitleToken(std::string_view token);

// The words a subtitle's name adds after the video's stem, when its stem
// repeats the video's stem token by token (case aside); the last video token
// may be followed by a glued rest ("1080pCHS"), but a number never continues
// a number ("E1" is not the start of "E11"). nullopt when it does not match.
std::optional<std::vector<std::string>> MatchSubtitleName(std::string_view video_stem, std::string_view subtitle_name);

// The code of the first extra word when it is a language alias.
std::optional<std::string> ParseSubtitleLanguage(const std::vector<std::string>& extras);
// The extra words joined by blanks.
std::string BuildExternalSubtitleTitle(const std::vector<std::string>& extras);

// Lower-cased stems of the ".idx" files among `names` (which are not folders).
std::set<std::string> CollectVobSubIndexStems(const std::vector<std::string>& names);
// True for a ".sub" file whose ".idx" partner (same stem, any case) stands for the pair.
bool ShouldSkipPairedSub(std::string_view name, const std::set<std::string>& index_stems);

}  // namespace mediaprobe::subtitle
