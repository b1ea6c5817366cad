#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "medianame/parser.h"

namespace medianame {
namespace {

// Fan-sub and scene release names parsed end to end (at a date in 2026).
struct Case {
  std::string path;
  std::string type;
  std::string title;  // the first search title
  int season;
  int episode;
};

Result ParseAt2026(const std::string& path) {
  util::Result<Result> r = Parse(path, {[](Options& o) {
                                   o.Now = [] { return std::chrono::system_clock::from_time_t(1780000000); };
                                 }});
  EXPECT_TRUE(r.has_value()) << path;
  return r.value_or(Result{});
}

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), c.type);
    EXPECT_EQ(r.SearchTitles.empty() ? "" : r.SearchTitles.front(), c.title);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
  }
}

TEST(ReleaseNamesTest, GroupsNumbersAndRangeFolders) {
  Check({
      // An all-caps title after a leading group is no group word.
      {"[VCB-Studio] BLEACH S01E01 [1080p].mkv", "episode", "BLEACH", 1, 1},
      {"[Lilith-Raws] SHOW NAME - 05 [1080p].mkv", "episode", "SHOW NAME", 0, 5},
      // Numbers claimed by a codec or an audio layout are never episodes.
      {"A&B.Show.1080p.H.264.AAC.mkv", "movie", "A&B Show", 0, 0},
      {"[VCB-Studio] Movie 2019 [1080p DDP5.1 x264].mkv", "movie", "Movie", 0, 0},
      {"Movie.2019.1080p.WEB-DL.AAC2.0.H.264-GRP.mkv", "movie", "Movie", 0, 0},
      // Range folders and pack labels give no title of their own.
      {"01-12/某剧05.mkv", "episode", "某剧", 0, 5},
      {"某剧/全24集/05.mkv", "episode", "某剧", 0, 5},
  });
}

TEST(ReleaseNamesTest, AudioLayoutIsOneFact) {
  Result r = ParseAt2026("[VCB-Studio] Movie 2019 [1080p DDP5.1 x264].mkv");
  EXPECT_EQ(r.Release.Audio, "DDP5.1");
  EXPECT_EQ(r.Year, 2019);
}

TEST(ReleaseNamesTest, FansubAndSceneLayouts) {
  // Leading groups, [group][title][NN], bare episodes after a title, episode
  // words and version marks, checksums, release words, CJK markers and the
  // smaller rules, with the guards among them ("The Italian Job", "Mad Max",
  // "某剧 05") that must keep their titles and give no episode.
  Check({
      {"【喵萌奶茶屋】Sousou no Frieren - 05 [1080P][简繁内封].mp4", "episode", "Sousou no Frieren", 0, 5},
      {"[Nekomoe kissaten][Kusuriya no Hitorigoto][24][1080p][CHS].mp4", "episode", "Kusuriya no Hitorigoto", 0, 24},
      {"[DB]_Bleach_225_[C63D149C].avi", "episode", "Bleach", 0, 225},
      {"[PuyaSubs!] Digimon Adventure tri - 01 [720p][F9967949].mkv", "episode", "Digimon Adventure tri", 0, 1},
      {"[ANBU-umai]_Haiyoru!_Nyaru-Ani_[596DD8E6].mkv", "movie", "Haiyoru! Nyaru Ani", 0, 0},
      {"[SFW]_Queen's_Blade_S2.mkv", "movie", "Queen's Blade", 2, 0},
      {"【喵萌奶茶屋】葬送的芙莉莲 - 05 [1080P][简繁内封].mp4", "episode", "葬送的芙莉莲", 0, 5},
      {"[FuktLogik][Sayonara_Zetsubou_Sensei][01][DVDRip][x264_AC3].mkv", "episode", "Sayonara Zetsubou Sensei", 0, 1},
      {"[异域字幕组][漆黑的子弹][Black Bullet][11][1280x720][简体].mp4", "episode", "Black Bullet", 0, 11},
      {"[Kaerizaki-Fansub]_One_Piece_679_[VOSTFR][HD_1280x720].mp4", "episode", "One Piece", 0, 679},
      {"[Zero-Raws] Shingeki no Kyojin - 25 END (MBS 1280x720 x264 AAC).mp4", "episode", "Shingeki no Kyojin", 0, 25},
      {"[TaigaSubs]_Toradora!_(2008)_-_01v2_-_Tiger_and_Dragon_[1280x720_H.264_FLAC][1234ABCD].mkv", "episode",
       "Toradora!", 0, 1},
      {"Show Name - 01 - Ep Name.mkv", "episode", "Show Name", 0, 1},
      {"Juuousei_-_01_[Black_Sheep][HDTV_H264_AAC][803DA487].mkv", "episode", "Juuousei", 0, 1},
      {"Anime Show Episode 59 v2 [VOSTFR][720p][AAC].mp4", "episode", "Anime Show", 0, 59},
      {"Juuni.Kokki.Ep.5.avi", "episode", "Juuni Kokki", 0, 5},
      {"Ghost_in_the_Shell_Stand_Alone_Complex_2nd_GIG_Ep05v2_EXCAVATION_[720p].mkv", "episode",
       "Ghost in the Shell Stand Alone Complex 2nd GIG", 0, 5},
      {"[KLF]_D.Gray-man_04V2.avi", "episode", "D Gray man", 0, 4},
      {"[Judas] Aharen-san wa Hakarenai - S01E06v2.mkv", "episode", "Aharen san wa Hakarenai", 1, 6},
      {"[Erai-raws] Show - 11 [1080p][E6466026].mkv", "episode", "Show", 0, 11},
      {"[Erai-raws] Show - 05 [1080p][Multiple Subtitle][8BFE1898].mkv", "episode", "Show", 0, 5},
      {"5_centimeters_per_second[1904x1072.h264.flac][niizk].mkv", "movie", "5 centimeters per second", 0, 0},
      {"Das.Appartement.GERMAN.AC3D.DL.720p.BluRay.x264-TVP.mkv", "movie", "Das Appartement", 0, 0},
      {"FooBar.07v4.PDTV-FlexGet.mkv", "episode", "FooBar", 0, 7},
      {"The Italian Job 2003.mkv", "movie", "The Italian Job", 0, 0},
      {"Mad Max Beyond Thunderdome ().mkv", "movie", "Mad Max Beyond Thunderdome", 0, 0},
      {"呪術廻戦 第2期 01話.mkv", "episode", "呪術廻戦", 2, 1},
      {"魔女の旅々 第01話 「魔女と花嫁」 Webrip 1080p HEVC.mkv", "episode", "魔女の旅々", 0, 1},
      {"Beyond.S01E02.1080p/gNWDXow11s7E0X7GTDrZ.mkv", "episode", "gNWDXow11s7E0X7GTDrZ", 1, 2},
      {"[HorribleSubs] The World God Only Knows 2 - 03 [720p].mkv", "episode", "The World God Only Knows 2", 0, 3},
      {"[Taka]_Fullmetal_Alchemist_(2009)_04_[720p][40F2A957].mp4", "episode", "Fullmetal Alchemist", 0, 4},
      {"某剧 5 1080p.mkv", "movie", "某剧 5", 0, 0},
      {"某剧 05.mkv", "movie", "某剧 05", 0, 0},
      {"Show 2nd Season 05 [1080p].mkv", "episode", "Show", 2, 5},
      {"Movie.2019.HBO.MAX.1080p.mkv", "movie", "Movie", 0, 0},
      {"【幻樱字幕组】某番剧 第05话 [简繁][1080P].mp4", "episode", "某番剧", 0, 5},
      {"[桜都字幕组][某番剧][12][简繁内封][1080P].mkv", "episode", "某番剧", 0, 12},
      {"[北宇治字幕组] Hibike Euphonium 3 - 05 [简日内嵌][1080P].mp4", "episode", "Hibike Euphonium 3", 0, 5},
      {"[ANi] 某番剧 - 05 [1080P][Baha][WEB-DL][AAC AVC][CHT].mp4", "episode", "某番剧", 0, 5},
      {"[云光字幕组] 某番剧 2nd Season [03][简体双语][1080p].mp4", "episode", "某番剧", 2, 3},
      {"[LoliHouse] 某番剧 - 12 [WebRip 1080p HEVC-10bit AAC][简繁内封字幕].mkv", "episode", "某番剧", 0, 12},
      {"[Toradora!] 01 - Tiger and Dragon.mkv", "episode", "Toradora!", 0, 1},
      {"Show #05 [720p].mkv", "episode", "Show", 0, 5},
      {"Show.S01E05.1080i.HDTV.mkv", "episode", "Show", 1, 5},
      {"Film.1080p.BRRip.XviD.MP3.mkv", "movie", "Film", 0, 0},
      {"Show.2.5.Title.mkv", "movie", "Show 2 5 Title", 0, 0},
  });
}

TEST(ReleaseNamesTest, OptionsWithoutClockUseTheSystemClock) {
  util::Result<Result> r = Parse("Film.2019.mkv", {[](Options& o) { o.Now = nullptr; }});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Year, 2019);
  EXPECT_EQ(Parser(Options{}).Parse("Show.S01E02.mkv")->Episode, 2);
}

}  // namespace
}  // namespace medianame
