/*
 * Reduces subtitle text, raw or already extracted, to a bounded sample of spoken lines for
 * language detection. NormalizeDetectionText walks the lines, drops headers, takes the text out of
 * SSA dialogue lines through ExtractASSDialogueText, and stops when AppendDetectionLine reports
 * the sample full.
 */
#include "mediaprobe/subtitle/detection_text.h"

#include <algorithm>
#include <vector>

#include "util/text.h"

namespace mediaprobe::subtitle {

std::string ExtractASSDialogueText(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "";
  std::vector<std::string> fields = util::Split(line.substr(colon + 1), ",");
  // Nine fields precede the text, and splitting also cuts the commas inside it: a text "Hi, Bob"
  // arrives as "Hi" and " Bob" and is joined again below.
  if (fields.size() < 10) return "";
  std::vector<std::string> text_fields(fields.begin() + 9, fields.end());
  std::string text = util::Join(text_fields, ",");
  text = util::ReplaceAll(util::ReplaceAll(text, "\\N", " "), "\\n", " ");
  return std::string(util::TrimSpace(text));
}

bool AppendDetectionLine(std::string& out, std::string_view line) {
  if (out.size() + 1 >= kDetectionTextBytes) return false;
  // One byte is set aside for the newline: with 3990 bytes in `out`, 9 bytes of a longer line fit,
  // and the newline makes 4000.
  size_t room = kDetectionTextBytes - out.size() - 1;
  size_t n = std::min(line.size(), room);
  // line[n] is the first byte left out; while it is a continuation byte the cut lies inside a
  // character, so it moves back to that character's lead byte.
  if (n < line.size()) {
    while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
  }
  if (n > 0) out.append(line.substr(0, n)).push_back('\n');
  return n == line.size() && out.size() < kDetectionTextBytes;
}

std::string NormalizeDetectionText(std::string_view text) {
  std::string out;
  // Lines are taken one at a time, so a huge text costs only what is kept.
  for (size_t start = 0; start < text.size();) {
    // "\r\n" ends two lines here, the second one empty and skipped below.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = util::TrimSpace(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || (line.starts_with("[") && line.ends_with("]"))) continue;
    std::string lower = util::ToLower(line.substr(0, 16));
    std::string kept;
    if (lower.starts_with("dialogue:")) {
      kept = ExtractASSDialogueText(line);
      if (kept.empty()) continue;
    } else {
      bool header = false;
      for (std::string_view prefix : {"title:", "scripttype:", "format:", "style:", "comment:", "webvtt"}) {
        header = header || lower.starts_with(prefix);
      }
      if (header) continue;
      kept = std::string(line);
    }
    if (!AppendDetectionLine(out, kept)) break;
  }
  return out;
}

}  // namespace mediaprobe::subtitle
