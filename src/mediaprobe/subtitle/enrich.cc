#include "mediaprobe/subtitle/enrich.h"

#include "mediaprobe/lang/language_code.h"
#include "mediaprobe/subtitle/content_analysis.h"
#include "mediaprobe/subtitle/detection_text.h"
#include "mediaprobe/subtitle/language_detect.h"
#include "mediaprobe/subtitle/name_match.h"
#include "mediaprobe/subtitle/subtitle_file.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediaprobe::subtitle {

std::string CollectSubtitlePlainText(const Subtitles& parsed) {
  std::string text;
  for (const SubtitleCue& cue : parsed.Cues) {
    for (const SubtitleLine& line : cue.Lines) {
      for (const std::string& segment : line.Segments) {
        std::string_view trimmed = util::TrimSpace(segment);
        if (trimmed.empty()) continue;
        text.append(trimmed).push_back('\n');
        if (text.size() >= kDetectionTextBytes) return text;
      }
    }
  }
  return text;
}

std::optional<model::SubtitleScanResult> EnrichExternalSubtitle(const std::string& video_path,
                                                                const std::string& file_name,
                                                                const std::string& language, const std::string& title) {
  auto file = LoadSubtitleFile(util::JoinPath({util::DirPath(video_path), file_name}));
  if (!file) return std::nullopt;

  model::SubtitleScanResult result;
  result.FileName = file_name;
  result.Format = util::ToLower(NameExtension(file_name)).substr(1);
  result.Language = language;
  result.Title = title;
  if (result.Title.empty() && !file->Parsed.Title.empty()) result.Title = util::TrimSpace(file->Parsed.Title);
  if (auto from_title = InferLanguageFromSubtitleTitle(result.Title)) result.Language = *from_title;

  std::string plain = CollectSubtitlePlainText(file->Parsed);
  std::optional<std::string> detected = DetectLanguage(plain);
  ContentAnalysis analysis = AnalyzeContent(plain, detected);
  result.SecondaryLanguage = analysis.SecondaryLanguage;
  result.ChineseVariant = analysis.ChineseVariant;
  result.IsBilingual = analysis.IsBilingual;
  if (result.Language.empty()) result.Language = detected.value_or(analysis.Language);
  if (result.Language.empty()) result.Language = DetectLanguage(file->Text).value_or("");

  result.Language = lang::NormalizeLanguageCode(result.Language);
  result.SecondaryLanguage = lang::NormalizeLanguageCode(result.SecondaryLanguage);
  return result;
}

}  // namespace mediaprobe::subtitle
