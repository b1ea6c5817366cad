// Fuzzes the subtitle readers behind character-set detection, then the
// language and content analysis of what they read. The first byte picks the
// reader, the rest is the file.
#include <set>
#include <string>

#include "fuzz/check.h"
#include "mediaprobe/subtitle/charset.h"
#include "mediaprobe/subtitle/content_analysis.h"
#include "mediaprobe/subtitle/detection_text.h"
#include "mediaprobe/subtitle/enrich.h"
#include "mediaprobe/subtitle/language_detect.h"
#include "mediaprobe/subtitle/subtitles.h"

namespace sub = mediaprobe::subtitle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reading data[0] needs at least one byte, and size - 1 would wrap around for a size of 0.
  if (size == 0) return 0;
  static const char* const kPaths[] = {"a.srt", "a.vtt", "a.ass", "a.ssa"};
  // Only the extension differs between the paths: a first byte of 6 gives 6 % 4 = 2 and so
  // "a.ass".
  const char* path = kPaths[data[0] % 4];
  std::string text = sub::DecodeToUtf8(fuzz::AsText(data + 1, size - 1));

  auto parsed = sub::ParseSubtitleContent(path, text);
  // A refused file is a valid outcome; the checks below are for what a reader accepted.
  if (!parsed) return 0;
  for (const auto& cue : parsed->Cues) {
    for (const auto& line : cue.Lines) {
      // Line breaks separate the entries of Lines, so none may be left inside a segment.
      for (const auto& segment : line.Segments) FUZZ_CHECK(segment.find('\n') == std::string::npos);
    }
  }
  std::string plain = sub::CollectSubtitlePlainText(*parsed);
  std::string detection = sub::NormalizeDetectionText(plain);
  // The normalised text is checked for its size bound only; the detection and the analysis below
  // start from the plain text.
  FUZZ_CHECK(detection.size() <= sub::kDetectionTextBytes);

  static const std::set<std::string> kLanguages{"zh", "en", "ja", "ko"};
  std::optional<std::string> detected = sub::DetectLanguage(plain);
  if (detected) FUZZ_CHECK(kLanguages.contains(*detected));
  sub::ContentAnalysis analysis = sub::AnalyzeContent(plain, detected);
  // A secondary language may be set only together with IsBilingual; a bilingual result without one
  // still passes.
  FUZZ_CHECK(analysis.IsBilingual || analysis.SecondaryLanguage.empty());
  FUZZ_CHECK_UTF8(analysis.Language);
  for (const auto& language : analysis.Ranked) FUZZ_CHECK(!language.empty());
  (void)sub::InferLanguageFromSubtitleTitle(parsed->Title);
  return 0;
}
