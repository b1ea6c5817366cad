// links: zeq_medianame
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "medianame/parser.h"

namespace {

struct Work {
  const char* en;
  const char* zh;
  const char* year;
};

// Eight works, each named in every layout below: 8 x 26 paths.
const std::vector<Work> kWorks = {
    {"The Matrix", "黑客帝国", "1999"},          {"Spirited Away", "千与千寻", "2001"},
    {"The Wandering Earth", "流浪地球", "2019"}, {"Breaking Bad", "绝命毒师", "2008"},
    {"Demon Slayer", "鬼灭之刃", "2019"},        {"Parasite", "寄生虫", "2019"},
    {"Dragon Ball", "七龙珠", "1986"},           {"Blade Runner", "银翼杀手", "1982"},
};

// Layouts seen in real libraries; {en} is the Latin title with dots where a
// scene release puts them, {EN} with blanks, {zh} the Chinese title, {y} the year.
const std::vector<std::string> kLayouts = {
    // Films and scene releases.
    "{en}.{y}.1080p.BluRay.x264-SPARKS.mkv",
    "Movies/{EN} ({y})/{en}.{y}.2160p.WEB-DL.DDP5.1.HDR.H.265-NTb.mkv",
    "{zh}.{y}.HD1080P.国语中字.mp4",
    "电影/{zh} {EN} {y}.mkv",
    "{EN} {y} {zh}.mkv",
    "{zh}.{en}.{y}.BD1080P.中英双字.mkv",
    "[{zh}][{y}][BluRay-1080P][简繁字幕].mkv",
    // Series by season and episode.
    "{en}.S01E05.720p.HDTV.x264-LOL.mkv",
    "TV/{EN}/Season 02/{EN} - S02E10 - The Reckoning.mkv",
    "{zh} 第二季/EP05.mkv",
    "{EN}/S2/05.mkv",
    "{zh}/第3集.mp4",
    // Fansub brackets.
    "[SubGrp] {EN} - 05 [1080p].mkv",
    "[ANi][{zh}][12][1080P][WEB-DL][AAC AVC][CHT].mp4",
    "【字幕组】{zh}[03][GB][720P].mp4",
    // Chinese collections and range packs.
    "{zh}全集/第05集.mp4",
    "{zh} 1-24集/{zh}01.mp4",
    "某导演电影合集/某导演{y}{zh}.mkv",
    "{EN} 01-12/05.mkv",
    "{en}.S01E01-E03.1080p.mkv",
    // Specials and extras.
    "[Grp] {EN} - NCOP1 [1080p].mkv",
    "{EN}/SPs/{EN} SP01.mkv",
    "{en}.OVA2.mkv",
    "{EN} ({y})/Extras/Behind the Scenes.mkv",
    "{EN}/Sample/{en}.sample.mkv",
    "Network/{en}.OP.mkv",
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::vector<std::string> Paths() {
  std::vector<std::string> paths;
  for (const Work& w : kWorks) {
    for (const std::string& layout : kLayouts) {
      std::string p = Replace(layout, "{en}", Replace(w.en, " ", "."));
      p = Replace(p, "{EN}", w.en);
      p = Replace(p, "{zh}", w.zh);
      paths.push_back(Replace(p, "{y}", w.year));
    }
  }
  return paths;
}

// One Parse per iteration, cycling through the paths; the figure is the time
// of one path.
void BM_Parse(benchmark::State& state) {
  const std::vector<std::string> paths = Paths();
  size_t i = 0;
  for (auto _ : state) {
    auto result = medianame::Parse(paths[i]);
    benchmark::DoNotOptimize(result);
    i = (i + 1) % paths.size();
  }
  state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_Parse);

// A whole pass over the table per iteration, divided by its length.
void BM_ParseTable(benchmark::State& state) {
  const std::vector<std::string> paths = Paths();
  for (auto _ : state) {
    for (const std::string& p : paths) {
      auto result = medianame::Parse(p);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
  state.counters["per_path_us"] = benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
