// links: zeq_medianame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "medianame/parser.h"

namespace {

struct Work {
  const char* en;
  const char* zh;
  const char* year;
  const char* group = "";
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

// Ten works named in the 25 layouts below: 250 names from 20 to 160 bytes.
const std::vector<Work> kReleaseWorks = {
    {"The Matrix", "黑客帝国", "1999", "SubsPlease"},
    {"Spirited Away", "千与千寻", "2001", "VCB-Studio"},
    {"The Wandering Earth", "流浪地球", "2019", "Nekomoe kissaten"},
    {"Breaking Bad", "绝命毒师", "2008", "LoliHouse"},
    {"Demon Slayer", "鬼灭之刃", "2019", "Erai-raws"},
    {"Parasite", "寄生虫", "2019", "ANi"},
    {"Dragon Ball", "七龙珠", "1986", "桜都字幕组"},
    {"Blade Runner", "银翼杀手", "1982", "Lilith-Raws"},
    {"Cowboy Bebop", "星际牛仔", "1998", "Judas"},
    {"Mob Psycho", "灵能百分百", "2016", "喵萌奶茶屋"},
};

// Scene names with dots, fan-sub names, Chinese names and full paths with two
// to four folders; {us} is the title with underscores, {g} the group.
const std::vector<std::string> kReleaseLayouts = {
    "{en}.{y}.1080p.BluRay.x264.DTS-HD.MA.5.1-FGT.mkv",
    "{en}.S03E07.1080p.AMZN.WEB-DL.DDP5.1.H.264-NTb.mkv",
    "{en}.{y}.REPACK.2160p.UHD.BluRay.REMUX.HDR.HEVC.Atmos-EPSiLON.mkv",
    "{en}.S01.COMPLETE.720p.NF.WEBRip.x264-GalaxyTV/{en}.S01E03.720p.NF.WEBRip.x264-GalaxyTV.mkv",
    "{en}.1x05.HDTV.XviD-LOL.avi",
    "{en}.{y}.German.DL.1080p.BluRay.AVC-ONE.mkv",
    "[{g}] {EN} - 07 [1080p][HEVC 10bit][5A3C8F21].mkv",
    "[{g}]_{us}_-_12v2_[720p][H.264_AAC][B16F2E7C].mkv",
    "[{g}][{EN}][08][BIG5][1080P].mp4",
    "[{g}] {EN} S2 - 03 (WEB 1080p x265 AAC) [Multi-Sub].mkv",
    "[{g}] {EN} - 01-12 (BD 1080p x264 FLAC)/[{g}] {EN} - 04 (BD 1080p x264 FLAC).mkv",
    "{zh}.{y}.1080p.WEB-DL.H264.AAC-国语中字.mp4",
    "【{g}】【{zh}】[第07话][简体][1080P].mp4",
    "{zh} 第二季 第08集 国语.mp4",
    "[{zh}][{y}][BD-1080P][中英双字].mkv",
    "{zh}.EP15.HD1080P.国语中字.mkv",
    "/mnt/media/电视剧/{zh}/Season 01/{zh} S01E09.mkv",
    "/data/Movies/{EN} ({y})/{en}.{y}.1080p.BluRay.x264-SPARKS.mkv",
    "TV Shows/{EN}/Season 2/{en}.S02E11.1080p.WEB.h264-GOSSIP.mkv",
    "Anime/{EN}/[{g}] {EN} - 05 [1080p].mkv",
    "/volume1/video/动漫/{zh} 1-26集/{zh}12.mp4",
    "Downloads/{en}.S01.1080p.BluRay.x265-RARBG/Extras/Featurette.mkv",
    "/home/user/Videos/电影/{zh} {EN} ({y})/{zh}.{en}.{y}.BD1080P.中英双字.mkv",
    "Series/{EN}/Specials/{EN} SP02.mkv",
    "/srv/media/{EN}/S1/{EN} - 01 - Pilot.mkv",
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Every layout filled in with every work.
std::vector<std::string> Expand(const std::vector<Work>& works, const std::vector<std::string>& layouts) {
  std::vector<std::string> paths;
  for (const Work& w : works) {
    for (const std::string& layout : layouts) {
      std::string p = Replace(layout, "{en}", Replace(w.en, " ", "."));
      p = Replace(p, "{us}", Replace(w.en, " ", "_"));
      p = Replace(p, "{EN}", w.en);
      p = Replace(p, "{zh}", w.zh);
      p = Replace(p, "{g}", w.group);
      paths.push_back(Replace(p, "{y}", w.year));
    }
  }
  return paths;
}

std::vector<std::string> Paths() { return Expand(kWorks, kLayouts); }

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

// Fan-sub and scene release names as users keep them.
const std::vector<std::string> kReleaseNames = {
    "[VCB-Studio] BLEACH S01E01 [1080p].mkv",
    "[Lilith-Raws] SHOW NAME - 05 [1080p].mkv",
    "A&B.Show.1080p.H.264.AAC.mkv",
    "[VCB-Studio] Movie 2019 [1080p DDP5.1 x264].mkv",
    "01-12/某剧05.mkv",
    "某剧/全24集/05.mkv",
    "【喵萌奶茶屋】Sousou no Frieren - 05 [1080P][简繁内封].mp4",
    "【喵萌奶茶屋】葬送的芙莉莲 - 05 [1080P][简繁内封].mp4",
    "[Nekomoe kissaten][Kusuriya no Hitorigoto][24][1080p][CHS].mp4",
    "[DB]_Bleach_225_[C63D149C].avi",
    "[PuyaSubs!] Digimon Adventure tri - 01 [720p][F9967949].mkv",
    "[ANBU-umai]_Haiyoru!_Nyaru-Ani_[596DD8E6].mkv",
    "[SFW]_Queen's_Blade_S2.mkv",
    "[Toradora!] 01 - Tiger and Dragon.mkv",
    "[FuktLogik][Sayonara_Zetsubou_Sensei][01][DVDRip][x264_AC3].mkv",
    "[异域字幕组][漆黑的子弹][Black Bullet][11][1280x720][简体].mp4",
    "[Kaerizaki-Fansub]_One_Piece_679_[VOSTFR][HD_1280x720].mp4",
    "[Zero-Raws] Shingeki no Kyojin - 25 END (MBS 1280x720 x264 AAC).mp4",
    "[TaigaSubs]_Toradora!_(2008)_-_01v2_-_Tiger_and_Dragon_[1280x720_H.264_FLAC][1234ABCD].mkv",
    "Show Name - 01 - Ep Name.mkv",
    "Juuousei_-_01_[Black_Sheep][HDTV_H264_AAC][803DA487].mkv",
    "Anime Show Episode 59 v2 [VOSTFR][720p][AAC].mp4",
    "Juuni.Kokki.Ep.5.avi",
    "Ghost_in_the_Shell_Stand_Alone_Complex_2nd_GIG_Ep05v2_EXCAVATION_[720p].mkv",
    "[KLF]_D.Gray-man_04V2.avi",
    "[Judas] Aharen-san wa Hakarenai - S01E06v2.mkv",
    "[Erai-raws] Show - 11 [1080p][E6466026].mkv",
    "[Erai-raws] Show - 05 [1080p][Multiple Subtitle][8BFE1898].mkv",
    "5_centimeters_per_second[1904x1072.h264.flac][niizk].mkv",
    "Das.Appartement.GERMAN.AC3D.DL.720p.BluRay.x264-TVP.mkv",
    "FooBar.07v4.PDTV-FlexGet.mkv",
    "The Italian Job 2003.mkv",
    "Mad Max Beyond Thunderdome ().mkv",
    "呪術廻戦 第2期 01話.mkv",
    "魔女の旅々 第01話 「魔女と花嫁」 Webrip 1080p HEVC.mkv",
    "Beyond.S01E02.1080p/gNWDXow11s7E0X7GTDrZ.mkv",
    "[HorribleSubs] The World God Only Knows 2 - 03 [720p].mkv",
    "[Taka]_Fullmetal_Alchemist_(2009)_04_[720p][40F2A957].mp4",
    "【幻樱字幕组】某番剧 第05话 [简繁][1080P].mp4",
    "[桜都字幕组][某番剧][12][简繁内封][1080P].mkv",
    "[北宇治字幕组] Hibike Euphonium 3 - 05 [简日内嵌][1080P].mp4",
};

// One pass over the names per iteration; per_name_us divides by their number.
void ParseNames(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    for (const std::string& p : names) {
      auto result = medianame::Parse(p);
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["per_name_us"] = benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseReleaseNames(benchmark::State& state) { ParseNames(state, kReleaseNames); }
BENCHMARK(BM_ParseReleaseNames)->Unit(benchmark::kMillisecond);

// The table of every shape and length.
void BM_ParseReleaseLayouts(benchmark::State& state) { ParseNames(state, Expand(kReleaseWorks, kReleaseLayouts)); }
BENCHMARK(BM_ParseReleaseLayouts)->Unit(benchmark::kMillisecond);

// Hostile names: one unit repeated to the size given (4 KB or 100 KB).
const std::vector<std::string> kHostileUnits = {"05 ",
                                                "[",
                                                "]",
                                                ".",
                                                "[05]",
                                                "1.",
                                                "12.25.",
                                                "a/",
                                                "(1080p)",
                                                "H.264.",
                                                "\xff",
                                                std::string("\0x", 2),
                                                "某剧.S01E01.1080p.[Grp]-"};

void BM_ParseHostile(benchmark::State& state) {
  const std::string& unit = kHostileUnits[state.range(0)];
  std::string name;
  while (name.size() < static_cast<size_t>(state.range(1))) name += unit;
  name += ".mkv";
  for (auto _ : state) {
    auto result = medianame::Parse(name);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ParseHostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(kHostileUnits.size()) - 1, 1), {4096, 102400}})
    ->Unit(benchmark::kMicrosecond);

// Writes every name of the tables above, one a line, for output checks.
void PrintNames() {
  for (const std::vector<std::string>& table : {Paths(), kReleaseNames, Expand(kReleaseWorks, kReleaseLayouts)}) {
    for (const std::string& p : table) std::cout << p << '\n';
  }
}

// Parses one table ("releases" or "layouts") the given number of times, for
// instruction counts under callgrind.
int ParsePasses(const std::string& table, int passes) {
  const std::vector<std::string> paths = table == "releases" ? kReleaseNames : Expand(kReleaseWorks, kReleaseLayouts);
  for (int i = 0; i < passes; ++i) {
    for (const std::string& p : paths) {
      auto result = medianame::Parse(p);
      benchmark::DoNotOptimize(result);
    }
  }
  std::cout << paths.size() << '\n';
  return 0;
}

}  // namespace

// "--names" lists the names instead of timing them; "--passes TABLE N" parses
// a table N times.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--names") == 0) {
    PrintNames();
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--passes") == 0) return ParsePasses(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
