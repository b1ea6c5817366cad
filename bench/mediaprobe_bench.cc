// links: zeq_mediaprobe
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mediaprobe/ffprobe/mapping.h"
#include "mediaprobe/ffprobe/prober.h"
#include "mediaprobe/ffprobe/report.h"
#include "mediaprobe/subtitle/content_analysis.h"
#include "mediaprobe/subtitle/enrich.h"
#include "mediaprobe/subtitle/language_detect.h"
#include "util/unique_fd.h"

namespace {

// A bilingual cue text of about the size that detection looks at.
std::string BilingualText() {
  // Whole pairs of lines are appended, so no UTF-8 character is cut. One pair is 74 bytes, so the
  // loop stops after 55 pairs, at 4070 bytes.
  std::string text;
  while (text.size() < 4000) text += "这是我们一起生活的城市\nThis is the city where we live together\n";
  return text;
}

void BM_AnalyzeBilingualContent(benchmark::State& state) {
  std::string text = BilingualText();
  for (auto _ : state) {
    // Detection runs inside the loop because the analysis takes its result, so the figure covers
    // both steps.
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
    // The dereference relies on the constant report above decoding, so an edit to that JSON must
    // keep it decodable.
    auto data = mediaprobe::ffprobe::DecodeReport(report);
    benchmark::DoNotOptimize(mediaprobe::ffprobe::MapReport(*data));
  }
}
BENCHMARK(BM_DecodeAndMapReport);

// A scratch folder for files the benchmarks write; removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. It returns that same array, which path_ copies before the constructor
    // ends.
    char pattern[] = "/tmp/zeq-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ScratchDir() {
  // Made on the first call and shared by the benchmarks that write files; a run that selects none
  // of them creates no folder.
  static ScratchFolder folder;
  return folder.path();
}

// One subtitle cue whose single line holds `state.range(0)` bytes.
void BM_EnrichOneHugeCueLine(benchmark::State& state) {
  // The phrase is 51 bytes and is added whole, so the line can pass the requested size by up to 50
  // bytes.
  std::string line;
  while (line.size() < static_cast<size_t>(state.range(0))) line += "这是我们一起生活的城市 This is the city ";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the loop reads it. Each run truncates and rewrites it for its own size.
  std::ofstream(ScratchDir() + "/Huge.srt") << "1\n00:00:01,000 --> 00:00:03,000\n" << line << "\n\n";
  util::UniqueFd folder(open(ScratchDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (auto _ : state) {
    benchmark::DoNotOptimize(mediaprobe::subtitle::EnrichExternalSubtitle(folder.get(), "Huge.srt", "", ""));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_EnrichOneHugeCueLine)->Arg(1 << 20)->Arg(15 << 20)->Unit(benchmark::kMillisecond);

// A zero-byte file fails without running ffprobe or waiting for retries.
void BM_ProbeZeroByteFile(benchmark::State& state) {
  std::string path = ScratchDir() + "/empty.mkv";
  // Creates the empty file. The braces matter: with parentheses this would declare a second
  // variable named path.
  std::ofstream{path};
  util::UniqueFd video(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  for (auto _ : state) benchmark::DoNotOptimize(mediaprobe::ffprobe::Probe(util::Context::Background(), video.get()));
}
BENCHMARK(BM_ProbeZeroByteFile);

}  // namespace

BENCHMARK_MAIN();
