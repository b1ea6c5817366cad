#pragma once

#include <string>
#include <string_view>

namespace mediaprobe::subtitle {

// At most about this many bytes of text go to language detection.
inline constexpr size_t kDetectionTextBytes = 4000;

// Appends `line` and "\n" to `out`, the line cut on a UTF-8 boundary where
// it would take `out` past kDetectionTextBytes; false once `out` is full.
bool AppendDetectionLine(std::string& out, std::string_view line);

// The lines of a text worth detecting a language in, each ending in "\n":
// blank lines, "[...]" section headers and SSA/WebVTT header lines are left
// out, SSA Dialogue lines give only their text. At most kDetectionTextBytes.
std::string NormalizeDetectionText(std::string_view text);

// The text field of an SSA/ASS "Dialogue:" line (the tenth field on, commas
// kept), "\N" and "\n" read as blanks; "" when the line has no such field.
std::string ExtractASSDialogueText(std::string_view line);

}  // namespace mediaprobe::subtitle
