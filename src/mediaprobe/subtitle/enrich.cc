/*
 * Builds the scan result of one external subtitle file by weighing what its name and title say
 * against what its text shows. EnrichExternalSubtitle loads the file, fills in the title, flattens
 * the cues into a sample and has it analysed. The helpers then pick the main language and, for a
 * bilingual text, a second one that must differ from it. The main language therefore has to be
 * final before the second is chosen.
 */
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

namespace {
namespace enrich_cc {

// The name's (or title's) language, unless the text is bilingual in it and
// another language: then, as without a named language, the text's main
// language, else the detector's.
std::string PickMainLanguage(const std::string& named, const ContentAnalysis& analysis,
                             const std::optional<std::string>& detected) {
  // A file named en whose text is zh with en second gets zh as its main language, leaving en as
  // the second; a file named ja with the same text stays ja.
  bool named_in_text = analysis.IsBilingual && (named == analysis.Language || named == analysis.SecondaryLanguage);
  if (!named.empty() && !named_in_text) return named;
  return analysis.Language.empty() ? detected.value_or("") : analysis.Language;
}

// The text's second language, or the next of its ranking when that one is
// the main language; "" when no other language is left.
std::string PickSecondLanguage(const std::string& main, const ContentAnalysis& analysis) {
  std::string second = lang::NormalizeLanguageCode(analysis.SecondaryLanguage);
  if (second != main) return second;
  for (const std::string& code : analysis.Ranked) {
    if (code != main) return code;
  }
  return "";
}

}  // namespace enrich_cc
}  // namespace

std::string CollectSubtitlePlainText(const Subtitles& parsed) {
  std::string text;
  for (const SubtitleCue& cue : parsed.Cues) {
    for (const SubtitleLine& line : cue.Lines) {
      for (const std::string& segment : line.Segments) {
        std::string_view trimmed = util::TrimSpace(segment);
        if (trimmed.empty()) continue;
        // A false return means the sample is full, so the remaining cues are not visited.
        if (!AppendDetectionLine(text, trimmed)) return text;
      }
    }
  }
  return text;
}

std::optional<model::SubtitleScanResult> EnrichExternalSubtitle(int folder, const std::string& file_name,
                                                                const std::string& language, const std::string& title) {
  auto file = LoadSubtitleFile(folder, file_name);
  if (!file) return std::nullopt;

  model::SubtitleScanResult result;
  result.FileName = file_name;
  // The extension includes its full stop, which substr(1) drops. The name must have an extension,
  // as substr(1) throws on an empty string.
  result.Format = util::ToLower(NameExtension(file_name)).substr(1);
  result.Language = language;
  result.Title = title;
  // The title inside the file counts only when the name gave none. It is filled in before the
  // keyword lookup, so its keywords can set the language too.
  if (result.Title.empty() && !file->Parsed.Title.empty()) result.Title = util::TrimSpace(file->Parsed.Title);
  if (auto from_title = InferLanguageFromSubtitleTitle(result.Title)) result.Language = *from_title;

  std::string plain = CollectSubtitlePlainText(file->Parsed);
  std::optional<std::string> detected = DetectLanguage(plain);
  ContentAnalysis analysis = AnalyzeContent(plain, detected);
  // Kept even if the name makes another language the main one; BuildDisplayTitle reads it only for
  // zh.
  result.ChineseVariant = analysis.ChineseVariant;
  // The name's language is normalized first because it is compared with codes that AnalyzeContent
  // has normalized.
  result.Language = enrich_cc::PickMainLanguage(lang::NormalizeLanguageCode(result.Language), analysis, detected);
  // Last resort when name, title and cues gave no language: the whole file text instead of the cue
  // text.
  if (result.Language.empty()) result.Language = DetectLanguage(file->Text).value_or("");
  result.Language = lang::NormalizeLanguageCode(result.Language);
  // The bilingual mark is withdrawn when no language other than the main one is left.
  if (analysis.IsBilingual) {
    result.SecondaryLanguage = enrich_cc::PickSecondLanguage(result.Language, analysis);
    result.IsBilingual = !result.SecondaryLanguage.empty();
  }
  return result;
}

}  // namespace mediaprobe::subtitle
