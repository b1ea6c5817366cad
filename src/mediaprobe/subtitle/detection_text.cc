#include "mediaprobe/subtitle/detection_text.h"

#include <vector>

#include "util/text.h"

namespace mediaprobe::subtitle {

std::string ExtractASSDialogueText(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "";
  std::vector<std::string> fields = util::Split(line.substr(colon + 1), ",");
  if (fields.size() < 10) return "";
  std::vector<std::string> text_fields(fields.begin() + 9, fields.end());
  std::string text = util::Join(text_fields, ",");
  text = util::ReplaceAll(util::ReplaceAll(text, "\\N", " "), "\\n", " ");
  return std::string(util::TrimSpace(text));
}

std::string NormalizeDetectionText(std::string_view text) {
  std::string out;
  for (const std::string& raw : util::Split(util::ReplaceAll(text, "\r", "\n"), "\n")) {
    std::string_view line = util::TrimSpace(raw);
    if (line.empty() || (line.starts_with("[") && line.ends_with("]"))) continue;
    std::string lower = util::ToLower(line);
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
    out.append(kept).push_back('\n');
    if (out.size() >= kDetectionTextBytes) break;
  }
  return out;
}

}  // namespace mediaprobe::subtitle
