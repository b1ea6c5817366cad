// links: zeq_mediaprobe
#include <benchmark/benchmark.h>

#include "mediaprobe/ffprobe/mapping.h"
#include "mediaprobe/ffprobe/report.h"
#include "mediaprobe/subtitle/content_analysis.h"
#include "mediaprobe/subtitle/language_detect.h"

namespace {

// A bilingual cue text of about the size that detection looks at.
std::string BilingualText() {
  std::string text;
  while (text.size() < 4000) text += "这是我们一起生活的城市\nThis is the city where we live together\n";
  return text;
}

void BM_AnalyzeBilingualContent(benchmark::State& state) {
  std::string text = BilingualText();
  for (auto _ : state) {
    auto detected = mediaprobe::subtitle::DetectLanguage(text);
    benchmark::DoNotOptimize(mediaprobe::subtitle::AnalyzeContent(text, detected));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalyzeBilingualContent);

void BM_DecodeAndMapReport(benchmark::State& state) {
  const std::string report =
      R"({"streams":[{"index":0,"codec_name":"hevc","codec_type":"video","profile":"Main 10","width":3840,)"
      R"("height":2160,"avg_frame_rate":"24000/1001","pix_fmt":"yuv420p10le","color_transfer":"smpte2084",)"
      R"("disposition":{"default":1,"forced":0},"tags":{"language":"und"}},)"
      R"({"index":1,"codec_name":"eac3","codec_type":"audio","tags":{"language":"eng","title":"Main"}},)"
      R"({"index":2,"codec_name":"subrip","codec_type":"subtitle","tags":{"language":"chi"}}],)"
      R"("format":{"format_name":"matroska,webm","duration":"7199.6"}})";
  for (auto _ : state) {
    auto data = mediaprobe::ffprobe::DecodeReport(report);
    benchmark::DoNotOptimize(mediaprobe::ffprobe::MapReport(*data));
  }
}
BENCHMARK(BM_DecodeAndMapReport);

}  // namespace

BENCHMARK_MAIN();
