#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "medianame/parser.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace release_names_test_cc {

// Fan-sub and scene release names parsed end to end (at a date in 2026).
struct Case {
  std::string path;
  std::string type;
  std::string title;  // the first search title
  int season;
  int episode;
  int episode_end = 0;
};

using testing::ParseAt2026;

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), c.type);
    EXPECT_EQ(r.SearchTitles.empty() ? "" : r.SearchTitles.front(), c.title);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
    EXPECT_EQ(r.EpisodeEnd, c.episode_end);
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

// Titles of fansub, site and peer-suite names.
TEST(ReleaseNamesTest, TitleShapes) {
  Check({
      // Numbers that are the title.
      {"42 S01E01.mkv", "episode", "42", 1, 1},
      {"V.Q.S.2.2013.720p.mkv", "movie", "V Q S 2", 0, 0},
      {"(500).Nights.of.Rain.2009.mkv", "movie", "500 Nights of Rain", 0, 0},
      {"[Grp] 86 - 01 [1080p].mkv", "episode", "86", 0, 1},
      {"Die.Klasse.von.1999.1990.mkv", "movie", "Die Klasse von 1999", 0, 0},
      {"12.Monkeys.1995.1080p.mkv", "movie", "12 Monkeys", 0, 0},
      {"[Subs] Show - 11-12 [1080p].mkv", "episode", "Show", 0, 11, 12},
      // Language words between title words belong to the title.
      {"The.Good.Norwegian.2006.720p.mkv", "movie", "The Good Norwegian", 0, 0},
      {"The.French.Letter.2013.mkv", "movie", "The French Letter", 0, 0},
      // A title before a repeated episode mark is not lost.
      {"[Grp] Some Series - 05 - S01E05 - Marrying by Contest.mkv", "episode", "Some Series", 1, 5},
      // Every video extension that the scanner keeps is cut off.
      {"Some Show - 01.flv", "episode", "Some Show", 0, 1},
      {"Some Show - 01.3gp", "episode", "Some Show", 0, 1},
      {"Some Show - 01.WMV", "episode", "Some Show", 0, 1},
      {"Some Show - 01.mpg", "episode", "Some Show", 0, 1},
      {"Some Show - 01.vob", "episode", "Some Show", 0, 1},
      // Alternative titles joined by a slash or a bar, ASCII or full-width.
      {"[某组][某航线／Some Lane][11][1080p].mp4", "episode", "某航线", 0, 11},
      {"[某组][某航线｜Some Lane][11][1080p].mp4", "episode", "某航线", 0, 11},
      {"[某组][某航线|Some Lane][11][1080p].mp4", "episode", "某航线", 0, 11},
      // A second group's block after the first.
      {"[Grp1]_[Grp2]_Some_Show_Ep04.mkv", "episode", "Some Show", 0, 4},
      {"[Grp]_[Some Show]_Ep04.mkv", "episode", "Some Show", 0, 4},
      // A site address before the title, written with dots and hyphens.
      {"www.some-site.net.au - Some.Film.2023.1080p.mkv", "movie", "Some Film", 0, 0},
      {"www.site.com - Some.Film.2023.1080p.mkv", "movie", "Some Film", 0, 0},
      // A list entry's number set off by a bar.
      {"No.62｜某剧 第3集.mp4", "episode", "某剧", 0, 3},
      {"No.7 | Some Show - 03.mkv", "episode", "Some Show", 0, 3},
      // A random or numbered file inside a release folder is the release's.
      {"Some.Film.2018.DVDRip.XviD-GRP/AHFMZXGHEWD660.mkv", "movie", "Some Film", 0, 0},
      {"Some Film 2018 720p WEB-DL-GRP/123.mkv", "movie", "Some Film", 0, 0},
      {"Some Show S01 1080p WEB-DL-GRP/05.mkv", "episode", "Some Show", 1, 5},
      {"Some Show/123.mkv", "episode", "Some Show", 0, 123},
      // Category and season labels between the group and the title.
      {"【某组】★04月新番★[某日重现][11][1080p].mkv", "episode", "某日重现", 0, 11},
      {"[某组][国漫][某剑 第1季][05].mp4", "episode", "某剑", 1, 5},
      // Editions, restorations, episode marks and version marks are no title words.
      {"某海157分钟版 1080P.mkv", "movie", "某海", 0, 0},
      {"某海 120分钟 1080P.mkv", "movie", "某海", 0, 0},
      {"[4K超高清修复]《某道》无删减完整版第9集.mp4", "episode", "某道", 0, 9},
      {"某道无删减版.mp4", "movie", "某道", 0, 0},
      {"某剧【第4话】.mp4", "episode", "某剧", 0, 4},
      {"[Grp] Some Show - Knocking on the Door v2.mkv", "movie", "Some Show - Knocking on the Door", 0, 0},
  });
}

// The years and the further search titles of the title shapes.
TEST(ReleaseNamesTest, TitleShapesYearsAndSearchTitles) {
  struct YearCase {
    std::string path;
    int year;
    std::string search_title;  // one of the search titles
  };
  const std::vector<YearCase> cases = {
      {"V.Q.S.2.2013.720p.mkv", 2013, "V Q S 2"},
      {"Die.Klasse.von.1999.1990.mkv", 1990, "Die Klasse von 1999"},
      {"www.some-site.net.au - Some.Film.2023.1080p.mkv", 2023, "Some Film"},
      {"Some.Film.2018.DVDRip.XviD-GRP/AHFMZXGHEWD660.mkv", 2018, "Some Film"},
      {"Some Film 2018 720p WEB-DL-GRP/123.mkv", 2018, "Some Film"},
      {"[某组][某航线／Some Lane][11][1080p].mp4", 0, "Some Lane"},
      {"[某组][某航线｜Some Lane][11][1080p].mp4", 0, "Some Lane"},
  };
  for (const YearCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(r.Year, c.year);
    EXPECT_THAT(r.SearchTitles, ::testing::Contains(c.search_title));
    for (const std::string& t : r.SearchTitles) {
      EXPECT_EQ(t.find("AHFMZXGHEWD660"), std::string::npos);
      EXPECT_EQ(t.find("site"), std::string::npos);
    }
  }
}

// A restoration mark is no group; of two groups the first is the release's.
TEST(ReleaseNamesTest, TitleShapesGroups) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[4K超高清修复]《某道》无删减完整版第9集.mp4", ""},
      {"[4K修复版]某片.mkv", ""},
      {"[Grp1]_[Grp2]_Some_Show_Ep04.mkv", "Grp1"},
      {"[Grp] 86 - 01 [1080p].mkv", "Grp"},
  };
  for (const auto& [path, group] : cases) EXPECT_EQ(ParseAt2026(path).Release.Group, group) << path;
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
      {"Beyond.S01E02.1080p/gNWDXow11s7E0X7GTDrZ.mkv", "episode", "Beyond", 1, 2},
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

TEST(ReleaseNamesTest, FansubAndSceneShapes) {
  Check({
      // " - NN" with only blocks after it, a tag block in the title.
      {"Mary Jane (DVD) - 01v2 [abc].mkv", "episode", "Mary Jane", 0, 1},
      {"Blue Lagoon - 02 [xyz].mkv", "episode", "Blue Lagoon", 0, 2},
      {"Old Tales (TV) - 12 [720p].mkv", "episode", "Old Tales", 0, 12},
      // A group glued to an underscored title.
      {"[Hard Rock FS]IronSaga_09.rmvb", "episode", "IronSaga", 0, 9},
      {"[Grp]Sky_Lane_03.mkv", "episode", "Sky Lane", 0, 3},
      // Chinese blocks joined by a star, (END) after the last episode.
      {"【某字幕组】★【某番剧】[24（END）][GB][720P_MP4].mkv", "episode", "某番剧", 0, 24},
      {"【某字幕组】☆【某动画】[12(END)][BIG5][1080P].mp4", "episode", "某动画", 0, 12},
      {"[某字幕组][某番剧][05][GB_BIG5][720P].mp4", "episode", "某番剧", 0, 5},
      // The first block is the title when a bare number follows it.
      {"[Sakura].148.[Xvid.mp3].[1A2B3C4D].avi", "episode", "Sakura", 0, 148},
      {"[Blue Sky] 12 [720p].mkv", "episode", "Blue Sky", 0, 12},
      // Numbers of codecs, bit depths and audio layouts are no episodes.
      {"Star Quest Extra Edition Dual Audio [BD 480p][10bitH.264+Vorbis].mkv", "movie", "Star Quest", 0, 0},
      {"Kyo-san - Short Anime - 01 [BD 1080p H.264 10-bit AAC].mkv", "episode", "Kyo san", 0, 1},
      {"Show.Name.2019.1080p.Hi10P.x265.AAC2.0.mkv", "movie", "Show Name", 0, 0},
      {"[Grp] Show - 03 [1080p 8bit DDP5.1].mkv", "episode", "Show", 0, 3},
      // "#NN" with a version mark.
      {"[Grp] Orecano #01v2 - The Start Of It All [BD, 720p].mkv", "episode", "Orecano", 0, 1},
      {"Show #12v3 [720p].mkv", "episode", "Show", 0, 12},
      // A word before the group's block.
      {"Site.[Grp]_Riddle_Club_-_01v2_[720p][5D2E90A1].mkv", "episode", "Riddle Club", 0, 1},
      {"37 [Grp]_Death_Pen_-_37v2_[FINAL].avi", "episode", "Death Pen", 0, 37},
      {"Tracker [Grp] Star Way - 04 [720p].mkv", "episode", "Star Way", 0, 4},
      // Season words, then a bare number; 00 is the season's episode 0.
      {"Hayate Days 2nd Season 24 (Blu-Ray 1080p) [Grp].mkv", "episode", "Hayate Days", 2, 24},
      {"[gg]_Kimi_Days_2nd_Season_-_00_[0C4A77E2].mkv", "episode", "Kimi Days", 2, 0},
      {"Show 3rd Season 07 [1080p].mkv", "episode", "Show", 3, 7},
      // N of M.
      {"Old_Geass_R2_TV_[20_of_25]_[ru_jp].mkv", "episode", "Old Geass R2", 0, 20},
      {"The Story of Rome 1 of 6 - Ancestors HDTV.mkv", "episode", "The Story of Rome", 0, 1},
      {"Nature.Walk.3.of.5.720p.mkv", "episode", "Nature Walk", 0, 3},
      {"Film 1 of Us.mkv", "movie", "Film 1 of Us", 0, 0},
      // A range after " - ", a zero-led number before the title.
      {"[Subs] Bleacher - 02-03 (CX 1280x720 x264 AAC).mkv", "episode", "Bleacher", 0, 2, 3},
      {"[Subs] Show - 11-12 [1080p].mkv", "episode", "Show", 0, 11, 12},
      {"Show - 01-12 [1080p]/Show - 05 [1080p].mkv", "episode", "Show", 0, 5},
      {"[Subs] 06 Sword Art Tale II (720p 8bit AAC).mp4", "episode", "Sword Art Tale II", 0, 6},
      {"[Subs] 03 Some Tale (1080p).mkv", "episode", "Some Tale", 0, 3},
      // Scene numbering: a padded season, crossed episodes.
      {"CSX.S013E18.Shadows.720p.mkv", "episode", "CSX", 13, 18},
      {"Show.S009E01.mkv", "episode", "Show", 9, 1},
      {"Some_Show.1x02x03x04.HDTV.avi", "episode", "Some Show", 1, 2, 4},
      {"Show.2x01x02.mkv", "episode", "Show", 2, 1, 2},
      // Release words are no title words.
      {"Show.Name.vostfr.mkv", "movie", "Show Name", 0, 0},
      {"Star Quest Dual Audio [720p].mkv", "movie", "Star Quest", 0, 0},
      {"Grand Saga HD REMASTER - 03 [1080p].mkv", "episode", "Grand Saga", 0, 3},
      {"Old.Movie.1984.Remastered.1080p.mkv", "movie", "Old Movie", 0, 0},
      {"Film Remux 1080p.mkv", "movie", "Film", 0, 0},
      {"Show DualAudio - 04 [720p].mkv", "episode", "Show", 0, 4},
      // The debatable conventions stay: a bare number after a title, a sequel.
      {"Show.Name.10.720p.mkv", "movie", "Show Name 10", 0, 0},
      {"Eve Days 2 [3F0B6C19].mkv", "movie", "Eve Days 2", 0, 0},
  });
}

// Episode numbers in fansub, site and peer-suite names.
TEST(ReleaseNamesTest, EpisodeNumbersOfFansubSiteAndPeerNames) {
  Check({
      // A bit depth over two tokens is the codec's, never the episode.
      {"[Grp] Some Show - 12 [1080p][HEVC x265 10-bit][Multi-Subs].mkv", "episode", "Some Show", 0, 12},
      {"[Grp] Some Show - 12 [1080p][HEVC x265 10-bit].mkv", "episode", "Some Show", 0, 12},
      // A bracketed number among Chinese blocks, after a year block, and a
      // block of a number and 集; 全24集 stays a count.
      {"[某字幕组][某侦探][1015][雪夜的密室（前篇）][简体][1080P].mp4", "episode", "某侦探", 0, 1015},
      {"[某组][某剧][07集][1080P].mkv", "episode", "某剧", 0, 7},
      {"[某组][某剧][全24集][1080P].mkv", "movie", "某剧", 0, 0},
      // A number written onto a Chinese title, then an episode title or an
      // underscore; a lone number after a space stays in the title.
      {"某演义03.桃园夜话.mkv", "episode", "某演义", 0, 3},
      {"某福_9_某之祸.mp4", "episode", "某福", 0, 9},
      {"某剧 12.mkv", "movie", "某剧 12", 0, 0},
      // A season written onto the title, then the number.
      {"某回战第2季05.mp4", "episode", "某回战", 2, 5},
      // A season mark, then the number.
      {"某勇者 S2 (14).mkv", "episode", "某勇者", 2, 14},
      {"某剧.SE01.06.mp4", "episode", "某剧", 1, 6},
      // Episode words glued to Han characters or in other languages.
      {"某道EP22.mkv", "episode", "某道", 0, 22},
      {"某当铺E112.mkv", "episode", "某当铺", 0, 112},
      {"Some Show [HDTV][Cap.104].avi", "episode", "Some Show", 1, 4},
      {"Some Show Temporada 2 [Cap.203].avi", "episode", "Some Show", 2, 3},
      {"Some.Show.S03.afl.04.mkv", "episode", "Some Show", 3, 4},
      {"Some Show 60.Bolum.mkv", "episode", "Some Show", 0, 60},
      {"某综艺第10期.mp4", "episode", "某综艺", 0, 10},
      // Explicit spellings: EP after the season, E apart, Episode before a
      // range, long seasons and a five-digit episode.
      {"Some.Show.S01EP01.mkv", "episode", "Some Show", 1, 1},
      {"Some.Show.S01.E.01.mkv", "episode", "Some Show", 1, 1},
      {"Some Show Season 01 Episode 05-06 720p.mkv", "episode", "Some Show", 1, 5, 6},
      {"Some Show S2009E09.mkv", "episode", "Some Show", 2009, 9},
      {"Some.Show.S101E01-E02.mkv", "episode", "Some Show", 101, 1, 2},
      {"Some.Show.S41E10478.mkv", "episode", "Some Show", 41, 10478},
      // Absolute numbers and ranges.
      {"[Grp] Some Anime Show 214 [5A2B9C1D].mkv", "episode", "Some Anime Show", 0, 214},
      {"Some Show (2014) - 39 (137) [v2].mkv", "episode", "Some Show", 0, 39},
      {"Some Show the Final - 09 (2021).mkv", "episode", "Some Show the Final", 0, 9},
      {"[Grp]_Some_Show_26-27_[F2A4EE26].avi", "episode", "Some Show", 0, 26, 27},
      {"Some.Show.S6.E1-S6E2.mkv", "episode", "Some Show", 6, 1, 2},
      // The season number is not the episode.
      {"Some Show Season 2 (Japanese Audio) - 24 [1080p].mkv", "episode", "Some Show", 2, 24},
      {"Some Show/Some Show Season 2 (Japanese Audio) - 24 [1080p].mkv", "episode", "Some Show", 2, 24},
      // OP & ED in a description block name no special.
      {"[Grp] Some Show! S01E09 [WEB 1080p] {OP & ED Lyrics}.mkv", "episode", "Some Show!", 1, 9},
  });
}

// Episodes beside labels, alternative titles, absolute numbers and years.
TEST(ReleaseNamesTest, EpisodeNumbersBesideLabelsAndAlternativeTitles) {
  struct NumbersCase {
    std::string path, title;
    int year, season, episode;
  };
  const std::vector<NumbersCase> cases = {
      {"[某组][国漫][某仙传][2021][156][AVC][GB][1080P].mp4", "某仙传", 2021, 0, 156},
      {"某剧 Season 2 ／ Some Show Season 2 [11][1080p].mp4", "某剧", 0, 2, 11},
      {"Some Show (2014) - 39 (137) [v2].mkv", "Some Show", 2014, 0, 39},
      {"Some Show the Final - 09 (2021).mkv", "Some Show the Final", 2021, 0, 9},
  };
  for (const NumbersCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), "episode");
    EXPECT_EQ(r.SearchTitles.empty() ? "" : r.SearchTitles.front(), c.title);
    EXPECT_EQ(r.Year, c.year);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
    EXPECT_EQ(r.EpisodeTitle, "");
  }
}

// Blocks of release words and tags after the episode are not its title.
TEST(ReleaseNamesTest, EpisodeTitleLeavesReleaseBlocks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[Grp] Some Show - 05 (Some Fansub, 720p).mkv", ""},
      {"[Grp] Show - 07 (Other Subs, 1080p, HEVC).mkv", ""},
      {"【幻樱字幕组】某番剧 第05话 [简繁][1080P].mp4", ""},
      {"[Grp] Orecano #01v2 - The Start Of It All [BD, 720p].mkv", "The Start Of It All"},
      {"[Subs] 06 Sword Art Tale II (720p 8bit AAC).mp4", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ParseAt2026(path).EpisodeTitle, title) << path;
}

// A year-like number inside a title, the year after it, and the words
// around the year that do or do not belong to the title.
TEST(ReleaseNamesTest, YearsBesideTitleNumbersAndWords) {
  struct YearCase {
    std::string path, type, title;
    int year, season, episode;
  };
  const std::vector<YearCase> cases = {
      {"Summer of 1969 (2005).mkv", "movie", "Summer of 1969", 2005, 0, 0},
      {"Movies/Summer of 1969 (2005)/Summer of 1969 (2005).mkv", "movie", "Summer of 1969", 2005, 0, 0},
      {"Harbor Race 2000 (1975).mkv", "movie", "Harbor Race 2000", 1975, 0, 0},
      {"Moonfall 2049 (2021).mkv", "movie", "Moonfall 2049", 2021, 0, 0},
      {"Moonfall.2049.2021.1080p.mkv", "movie", "Moonfall 2049", 2021, 0, 0},
      {"某电影：副标题 2021 (2022) - 1080p.mp4", "movie", "某电影 副标题 2021", 2022, 0, 0},
      // The folder kept the number in the title, so the file does too.
      {"Orbit 1999 (1975)/Season 1/Orbit 1999 S01E01.mkv", "episode", "Orbit 1999", 1975, 1, 1},
      {"Show 2019/Show 2019 S01E01.mkv", "episode", "Show", 2019, 1, 1},
      // After "(year) - group" a further year is not the film's.
      {"Night Ferry (1997) - SomeGroup 2019.mp4", "movie", "Night Ferry", 1997, 0, 0},
      // A word before the year ends no title unless it is a release word.
      {"The.Quiet.Harbor.2013.720p.BluRay.x264 - GRP[Site].mkv", "movie", "The Quiet Harbor", 2013, 0, 0},
      {"The.Lost.German.2006.GERMAN.720p.HDTV.x264-GRP.mkv", "movie", "The Lost German", 2006, 0, 0},
      {"Film.GERMAN.2019.1080p.mkv", "movie", "Film", 2019, 0, 0},
      {"Some.Film.Imax.2018.1080p.WEB-DL.mkv", "movie", "Some Film", 2018, 0, 0},
      // A film named by a number alone.
      {"9.2017.FRENCH.720p.BluRay.x264-GRP.mkv", "movie", "9", 2017, 0, 0},
      // An air date gives no year.
      {"The Long Show - S37 E10302 - 2013-04-11.mkv", "episode", "The Long Show", 0, 37, 10302},
  };
  for (const YearCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(MediaTypeName(r.Type), c.type);
    EXPECT_EQ(r.SearchTitles.empty() ? "" : r.SearchTitles.front(), c.title);
    EXPECT_EQ(r.Year, c.year);
    EXPECT_EQ(r.Season, c.season);
    EXPECT_EQ(r.Episode, c.episode);
  }
}

// Groups in and after brackets, title words that look like numbering, and
// files named by codes inside a release folder.
TEST(ReleaseNamesTest, GroupsAndTitleWords) {
  Check({
      {"[Zed] 7 Days of Rain (BDRip 1920x1080 Hi10 FLAC) [ABCD1234].mkv", "movie", "7 Days of Rain", 0, 0},
      {"[Grp] Quiet Street - 10 [720p][55555555].mkv", "episode", "Quiet Street", 0, 10},
      {"Some Show Title [HorribleGrp] (1080p).mkv", "movie", "Some Show Title", 0, 0},
      {"[0x5a] Title - S01E01 (WEB 1080p).mkv", "episode", "Title", 1, 1},
      {"[Grp] Blue Ship No.7 (DVD, R2) V3.mkv", "movie", "Blue Ship No.7", 0, 0},
      {"[Grp]_Today_in_Room_3-1_-_04.avi", "episode", "Today in Room 3-1", 0, 4},
      {"[Grp] Some Title - MOVIE [WebRip].mkv", "movie", "Some Title", 0, 0},
      {"[Grp] 0 [640x360].mkv", "movie", "0", 0, 0},
      {"Film.2018.1080p.BluRay.x264-GRP/Backup_72023S02-12.mkv", "movie", "Film", 0, 0},
      {"Film 2018 720p WEB-DL/b00bs.mkv", "movie", "Film", 0, 0},
      {"Film.2018.1080p.WEB-DL/170424_26.mkv", "movie", "Film", 0, 0},
      // A title with a year glued to it is no code.
      {"Library/Show 2019/Avatar2009 x.mkv", "movie", "Avatar2009 x", 0, 0},
  });
  const std::vector<std::pair<std::string, std::string>> groups = {
      {"[Zed] 7 Days of Rain (BDRip 1920x1080 Hi10 FLAC) [ABCD1234].mkv", "Zed"},
      {"Some Show Title [HorribleGrp] (1080p).mkv", "HorribleGrp"},
      {"[0x5a] Title - S01E01 (WEB 1080p).mkv", "0x5a"},
  };
  for (const auto& [path, group] : groups) EXPECT_EQ(ParseAt2026(path).Release.Group, group) << path;
}

// Episode codes and numbers of scene, site and fansub names, and numbers
// that are not episodes.
TEST(ReleaseNamesTest, EpisodeCodesAndNumbers) {
  Check({
      // S..x.. codes.
      {"Show S01x02 title.avi", "episode", "Show", 1, 2},
      {"Show S01xE02.avi", "episode", "Show", 1, 2},
      {"show s01x01.mkv", "episode", "show", 1, 1},
      // Scene codes before a television source; a year there stays a year.
      {"Some.Show.103.720p.HDTV.x264-GRP.mkv", "episode", "Some Show", 1, 3},
      {"Some.Show.1013.HDTV.x264-GRP.mkv", "episode", "Some Show", 10, 13},
      {"Some.Show.2010.HDTV.x264-GRP.mkv", "movie", "Some Show", 0, 0},
      // Long episodes after a spaced season mark.
      {"The Long Show - S38 Ep10555 - Ep10559.mkv", "episode", "The Long Show", 38, 10555, 10559},
      {"Show - S01 Ep01 - Ep03.mkv", "episode", "Show", 1, 1, 3},
      // A bare number closing the title after a bracketed group.
      {"[Grp] Some Anime Show 214.mkv", "episode", "Some Anime Show", 0, 214},
      {"[Grp]Series.Title.100.mkv", "episode", "Series Title", 0, 100},
      {"[Grp] Anime Title 1004 [ABCD1234].mkv", "episode", "Anime Title", 0, 1004},
      {"[Grp]Quiet_Days_05_1080.BD.FLAC.mkv", "episode", "Quiet Days", 0, 5},
      {"[Grp][DETECTIVE][1093][V2][1080P].mkv", "episode", "DETECTIVE", 0, 1093},
      {"[Grp] My Show - １５８ [h264 10-bit].mkv", "episode", "My Show", 0, 158},
      {"[Grp] Some Film 2019.mkv", "movie", "Some Film", 0, 0},
      // Codecs and volumes.
      {"[Grp] Some Show Extra Edition [BD 480p][10bitH.264+Vorbis].mkv", "movie", "Some Show", 0, 0},
      {"[Grp] Some Show - Vol.1 [BD 720p].mkv", "movie", "Some Show - Vol.1", 0, 0},
      // Episode words and counts.
      {"Title_[20_of_25].mkv", "episode", "Title", 0, 20},
      {"Episode 14 Some Title (saison 2).mkv", "episode", "Some Title", 2, 14},
      {"Show/Episode 1 - Pilot.mkv", "episode", "Show", 0, 1},
      {"05 - Some Title - Part Name - [GRP](ABCD1234).mkv", "episode", "Some Title", 0, 5},
      // Chinese seasons and a date block after the number.
      {"某剧（二） 01.ts", "episode", "某剧", 2, 1},
      {"某剧（一）29.ts", "episode", "某剧", 1, 29},
      {"[字幕组]New Show 某番新番[812][2024.03.16][AVC].mkv", "episode", "某番新番", 0, 812},
      // An episode with its absolute number in one block.
      {"★07月新番[某番 篇 ／ Romaji][03(61)][简体].mkv", "episode", "某番 篇", 0, 3},
  });
  // A season named by its year, crossed with the episode.
  for (const std::string path : {"Season 2009/2009x02 title.avi", "Season 2009/2009x03-E15 - Name.mp4"}) {
    Result r = ParseAt2026(path);
    EXPECT_EQ(r.Season, 2009) << path;
    EXPECT_EQ(r.Episode, path.find("x02") != std::string::npos ? 2 : 3) << path;
  }
  EXPECT_EQ(ParseAt2026("[Grp][DETECTIVE][1093][V2][1080P].mkv").EpisodeTitle, "");
  EXPECT_EQ(ParseAt2026("[Grp]Quiet_Days_05_1080.BD.FLAC.mkv").EpisodeTitle, "");
}

// Title words that look like release words, and numbers that are sizes.
TEST(ReleaseNamesTest, TitleWordsBeforeTheReleaseTail) {
  Check({
      // A language word is the release's only in the release tail.
      {"The.German.Lantern.2011.1080p.BluRay.x264.mkv", "movie", "The German Lantern", 0, 0},
      {"Italian.Courage.2016.720p.WEB.mkv", "movie", "Italian Courage", 0, 0},
      {"The.Good.French.Doctor.2004.1080p.mkv", "movie", "The Good French Doctor", 0, 0},
      {"The.Spanish.Gardener.2010.1080p.BluRay.mkv", "movie", "The Spanish Gardener", 0, 0},
      {"The German Lantern 2011.mkv", "movie", "The German Lantern", 0, 0},
      {"The.Russian.Winter.2015.1080p.BluRay.mkv", "movie", "The Russian Winter", 0, 0},
      {"Some.Show.Italian.Nights.S01E02.720p.mkv", "episode", "Some Show Italian Nights", 1, 2},
      {"Film.German.2011.1080p.mkv", "movie", "Film German", 0, 0},
      {"Old.Film.1999.GERMAN.DL.1080p.BluRay.mkv", "movie", "Old Film", 0, 0},
      // A number with a size unit is no episode.
      {"Some Film (2021) [WEBRip - 2.3GB - ESub].mkv", "movie", "Some Film", 0, 0},
      {"Some Film (2021) [WEBRip - 23GB - ESub].mkv", "movie", "Some Film", 0, 0},
      {"[Grp] Some Show - 05 [720p] (3 GB).mkv", "episode", "Some Show", 0, 5},
      {"[Grp] Other Show - 07 [1.4 GiB].mkv", "episode", "Other Show", 0, 7},
      {"Some Show - 04 [720p][2.5 GB].mkv", "episode", "Some Show", 0, 4},
      {"Some Film 2020 [1080p - 700 MB].mkv", "movie", "Some Film", 0, 0},
      // The first block is the group whatever words it holds; a pack block
      // after it is no title.
      {"[ABC-Remux] Some Show - 03.mkv", "episode", "Some Show", 0, 3},
      {"[XYZ-BD] Other Show - 02.mkv", "episode", "Other Show", 0, 2},
      {"[Grp-Remux] Night Train - 04.mkv", "episode", "Night Train", 0, 4},
      {"[Grp][Batch] Some Show 01-12", "movie", "Some Show", 0, 0, 12},
      {"[Grp][Batch] Some Show 01-12.mkv", "movie", "Some Show", 0, 0, 12},
      {"[Grp][Complete] Other Show 01-24.mkv", "movie", "Other Show", 0, 0, 24},
      // Extra and noise words before the year or the episode code.
      {"Menu for Two (2015).mkv", "movie", "Menu for Two", 0, 0},
      {"Bonus Round (2011).mkv", "movie", "Bonus Round", 0, 0},
      {"Mixed Signals (2019).mkv", "movie", "Mixed Signals", 0, 0},
      {"The.Mixed.Crowd.S01E02.mkv", "episode", "The Mixed Crowd", 1, 2},
      {"Social.Media.Stars.2020.mkv", "movie", "Social Media Stars", 0, 0},
      {"Some.Film.2019.1080p.Sample.mkv", "movie", "Some Film", 0, 0},
      {"[Grp] Some Show OVA (2015).mkv", "movie", "Some Show", 0, 0},
      // A leading site address set off by a spaced hyphen.
      {"www.SomeSite.lat - Film Name (2020) [1080p].mkv", "movie", "Film Name", 0, 0},
      {"www.OtherSite.xyz - Some Film (2018).mkv", "movie", "Some Film", 0, 0},
      // Two years joined by a hyphen before the film's year.
      {"Harbour.Lights.1950-1960.2012.1080p.mkv", "movie", "Harbour Lights 1950 1960", 0, 0},
      {"Summer.Camp.1980-1985.2010.720p.mkv", "movie", "Summer Camp 1980 1985", 0, 0},
      // Two titles of one script parted by a spaced slash.
      {"[Grp] 星之旅人 ／ 星の旅人 EP12 [1080p].mkv", "episode", "星之旅人", 0, 12},
      {"[Grp] 海之歌 ／ 海の歌 - 03 [1080p].mkv", "episode", "海之歌", 0, 3},
      // A theatrical marker before, after or glued to the title.
      {"[Grp] 剧场版 星之旅人 [1080p].mkv", "movie", "星之旅人", 0, 0},
      {"[Grp] 劇場版 星之旅人 [1080p].mkv", "movie", "星之旅人", 0, 0},
      {"[Grp]电影版星之旅人：远方[BDRip 1080p].mkv", "movie", "星之旅人远方", 0, 0},
      {"[Grp] 映画 海之歌 [1080p].mkv", "movie", "海之歌", 0, 0},
      {"[Grp]剧场版海之歌[1080p].mkv", "movie", "海之歌", 0, 0},
      {"[Grp] 海之歌 剧场版 [1080p].mkv", "movie", "海之歌", 0, 0},
  });
}

// The release facts and further titles of the same names.
TEST(ReleaseNamesTest, ReleaseFactsBesideTitleWords) {
  struct FactsCase {
    std::string path;
    int year;
    std::vector<std::string> languages;
    std::string group;
    std::vector<std::string> editions;
    std::vector<std::string> search_titles;
  };
  const std::vector<FactsCase> cases = {
      {"The.German.Lantern.2011.1080p.BluRay.x264.mkv", 2011, {}, "", {}, {"The German Lantern"}},
      {"Old.Film.1999.GERMAN.DL.1080p.BluRay.mkv", 1999, {"GERMAN"}, "", {}, {"Old Film"}},
      {"Film.GERMAN.2019.1080p.mkv", 2019, {"GERMAN"}, "", {}, {"Film"}},
      {"[Grp] Some Show - 05 [720p] (3 GB).mkv", 0, {}, "Grp", {}, {"Some Show"}},
      {"[ABC-Remux] Some Show - 03.mkv", 0, {}, "ABC-Remux", {}, {"Some Show"}},
      {"[Grp][Batch] Some Show 01-12.mkv", 0, {}, "Grp", {}, {"Some Show"}},
      {"Harbour.Lights.1950-1960.2012.1080p.mkv", 2012, {}, "", {}, {"Harbour Lights 1950 1960"}},
      {"[Grp] 星之旅人 ／ 星の旅人 EP12 [1080p].mkv", 0, {}, "Grp", {}, {"星之旅人", "星の旅人"}},
      {"[Grp] 海之歌 ／ 海の歌 - 03 [1080p].mkv", 0, {}, "Grp", {}, {"海之歌", "海の歌"}},
      {"[Grp] 剧场版 星之旅人 [1080p].mkv", 0, {}, "Grp", {"剧场版"}, {"星之旅人"}},
      {"[Grp] 劇場版 星之旅人 [1080p].mkv", 0, {}, "Grp", {"劇場版"}, {"星之旅人"}},
      {"[Grp]电影版星之旅人：远方[BDRip 1080p].mkv", 0, {}, "Grp", {"电影版"}, {"星之旅人远方"}},
      {"[Grp] 映画 海之歌 [1080p].mkv", 0, {}, "Grp", {"映画"}, {"海之歌"}},
  };
  for (const FactsCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(r.Year, c.year);
    EXPECT_EQ(r.Release.Languages, c.languages);
    EXPECT_EQ(r.Release.Group, c.group);
    EXPECT_EQ(r.Release.Editions, c.editions);
    EXPECT_EQ(r.SearchTitles, c.search_titles);
  }
}

// Numbers and short words that are titles, episode markers written
// together, release words before the year, and the guards beside them that
// keep their titles, numbers and years.
TEST(ReleaseNamesTest, TitleNumbersWordsAndGluedMarkers) {
  Check({
      // A number alone before the episode code, or the series folder's
      // whole name above a season folder, is the title.
      {"1883.S02E04.1080p.mkv", "episode", "1883", 2, 4, 0},
      {"Shows/1999/Season 1/1999.S01E03.mkv", "episode", "1999", 1, 3, 0},
      // "net" and "com" are site words only at the end of an address.
      {"Safety.Net.2017.720p.mkv", "movie", "Safety Net", 0, 0, 0},
      {"Net.Gains.S02E03.mkv", "episode", "Net Gains", 2, 3, 0},
      {"Back.Dot.Com.Days.2004.mkv", "movie", "Back Dot Com Days", 0, 0, 0},
      {"The.Net.1995.1080p.mkv", "movie", "The Net", 0, 0, 0},
      {"[site.org] Some Film 2019.mkv", "movie", "Some Film", 0, 0, 0},
      // The front of the title stays: words in capitals, a title before a
      // bracketed NNxNN, a leading NxN word, "Ma" away from an audio codec.
      {"THE.LATE.WATCH.S02E01.mkv", "episode", "THE LATE WATCH", 2, 1, 0},
      {"Quay - [02x05] - Fog.mkv", "episode", "Quay", 2, 5, 0},
      {"6x6.Rally.S03E04.mkv", "episode", "6x6 Rally", 3, 4, 0},
      {"Ma Vie Tranquille (2001).mkv", "movie", "Ma Vie Tranquille", 0, 0, 0},
      {"Film.2019.1080p.DTS-HD.MA.5.1.mkv", "movie", "Film", 0, 0, 0},
      // A folder's title before a number of the file's title, a season code
      // of four digits inside its season's folder (and of another season).
      {"Lantern/[Grp] Lantern 3 - 07 [1080p].mkv", "episode", "Lantern 3", 0, 7, 0},
      {"Lantern.S03.1080p.WEB-GRP/lantern.0305.1080p-grp.mkv", "episode", "Lantern", 3, 5, 0},
      {"Lantern.S03/lantern.0405.mkv", "episode", "Lantern", 3, 405, 0},
      // Episode markers written together read as their spaced forms.
      {"Lantern.Episode12.WEBRip.mkv", "episode", "Lantern", 0, 12, 0},
      {"Lantern.Saison2.Episode4.FRENCH.mkv", "episode", "Lantern", 2, 4, 0},
      {"Deep.Oceans.2of6.1080p.HDTV.mkv", "episode", "Deep Oceans", 0, 2, 0},
      {"Deep.Oceans.7of6.1080p.HDTV.mkv", "movie", "Deep Oceans 7of6", 0, 0, 0},
      {"Lantern.Part.2.of.3.mkv", "episode", "Lantern", 0, 2, 0},
      {"Lantern.Eps.03-04.mkv", "episode", "Lantern", 0, 3, 4},
      {"Lantern.Season.3.Episodes.1-8.mkv", "episode", "Lantern", 3, 1, 8},
      {"灯塔 第 07 集.mp4", "episode", "灯塔", 0, 7, 0},
      // The tail of a multi-episode code, a site's block, the dotted " - NN".
      {"Lantern.S02E03E04E05.1080p.mkv", "episode", "Lantern", 2, 3, 5},
      {"[Grp][site.cc] Lantern - 09 [1080p].mkv", "episode", "Lantern", 0, 9, 0},
      {"Lantern.-.09.(2020).mkv", "episode", "Lantern", 0, 9, 0},
      // Release words before the year.
      {"Der.Wald.German.1971.1080p.mkv", "movie", "Der Wald", 0, 0, 0},
      {"Der.Wald.GERMAN.1971.mkv", "movie", "Der Wald", 0, 0, 0},
      {"Lantern.3D.2012.1080p.mkv", "movie", "Lantern", 0, 0, 0},
      {"Step.Inside.3D.mkv", "movie", "Step Inside 3D", 0, 0, 0},
      {"Lantern.SCREENER.Uncut.2009.mkv", "movie", "Lantern", 0, 0, 0},
      {"Lantern.SPECIAL.EDITION.2009.mkv", "movie", "Lantern", 0, 0, 0},
      // Guards: a number of a film's title, a year below a series folder.
      {"Apollo.13.1995.mkv", "movie", "Apollo 13", 0, 0, 0},
      {"Show Name/2019.S01E02.mkv", "episode", "Show Name", 1, 2, 0},
      {"Films/1999/Some Film.mkv", "movie", "Some Film", 0, 0, 0},
  });
}

// The year, then the release facts and the episode title that a parse
// found: "2009 edition:Uncut source:SCREENER".
std::string FactsOf(const Result& r) {
  std::string out = std::to_string(r.Year);
  for (const std::string& l : r.Release.Languages) out += " language:" + l;
  for (const std::string& e : r.Release.Editions) out += " edition:" + e;
  if (!r.Release.Source.empty()) out += " source:" + r.Release.Source;
  if (!r.EpisodeTitle.empty()) out += " episode:" + r.EpisodeTitle;
  return out;
}

// The years, release facts and further titles of the same shapes.
TEST(ReleaseNamesTest, TitleNumbersWordsAndGluedMarkersFacts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1883.S02E04.1080p.mkv", "0"},
      {"Shows/1999/Season 1/1999.S01E03.mkv", "0"},
      {"Safety.Net.2017.720p.mkv", "2017"},
      {"The.Net.1995.1080p.mkv", "1995"},
      {"Apollo.13.1995.mkv", "1995"},
      {"Show Name/2019.S01E02.mkv", "2019"},
      {"Films/1999/Some Film.mkv", "1999"},
      {"Ma Vie Tranquille (2001).mkv", "2001"},
      {"Quay - [02x05] - Fog.mkv", "0 episode:Fog"},
      {"Lantern.-.09.(2020).mkv", "2020"},
      // A year that opens the episode's title is no year of the item.
      {"Lantern - S01E04 - 1984 Revisited.mkv", "0 episode:1984 Revisited"},
      {"Der.Wald.German.1971.1080p.mkv", "1971 language:German"},
      {"Der.Wald.GERMAN.1971.mkv", "1971 language:GERMAN"},
      {"Film.German.2011.1080p.mkv", "2011"},
      {"Lantern.3D.2012.1080p.mkv", "2012 edition:3D"},
      {"Lantern.SCREENER.Uncut.2009.mkv", "2009 edition:Uncut source:SCREENER"},
      {"Lantern.SPECIAL.EDITION.2009.mkv", "2009 edition:SPECIAL EDITION"},
  };
  for (const auto& [path, facts] : cases) EXPECT_EQ(FactsOf(ParseAt2026(path)), facts) << path;
  // "11.22.63": numbers that open the name before the code are the title,
  // no date before one.
  Result dotted = ParseAt2026("11.22.63.S01E05.mkv");
  ASSERT_FALSE(dotted.SearchTitles.empty());
  EXPECT_TRUE(dotted.SearchTitles.front().starts_with("11")) << dotted.SearchTitles.front();
  EXPECT_TRUE(dotted.SearchTitles.front().ends_with("63")) << dotted.SearchTitles.front();
  // Two CJK titles at a spaced slash, the first ending in Latin letters.
  EXPECT_EQ(ParseAt2026("[Grp] 灯塔Z ／ とうだい EP08").SearchTitles, (std::vector<std::string>{"灯塔Z", "とうだい"}));
}

// Episodes written without an S/E code, beside the titles of the same shape
// that stay films.
TEST(ReleaseNamesTest, EpisodesWithoutACode) {
  Check({
      // A number of two digits or more before a checksum; the name's own
      // leading number wins.
      {"Harbour 63 [560D3414].mkv", "episode", "Harbour", 0, 63},
      {"05 - Harbour - Article 12 [Grp](E7724B68).mkv", "episode", "Harbour", 0, 5},
      {"Apollo 13.mkv", "movie", "Apollo 13", 0, 0},
      {"Apollo.13.720p.BluRay.x264.mkv", "movie", "Apollo 13", 0, 0},
      // A few episodes counted up after a blank; a pack from the first one
      // and a room number stay.
      {"Harbour 104-105.mkv", "episode", "Harbour", 0, 104, 105},
      {"Harbour Lights 13-16 720p.mkv", "episode", "Harbour Lights", 0, 13, 16},
      {"Room 3-1.mkv", "movie", "Room 3-1", 0, 0},
      // Joined lists and the crossed form written with blanks.
      {"Harbour - S01E02&3&4 - Low Tide.mkv", "episode", "Harbour", 1, 2, 4},
      {"Harbour.S02E05&06.720p.mkv", "episode", "Harbour", 2, 5, 6},
      {"Harbour 1 x 2.mkv", "episode", "Harbour", 1, 2},
      {"2 x 4.mkv", "movie", "2 x 4", 0, 0},
      // A Roman or English numeral after an episode word and a spaced hyphen,
      // in a name without a year.
      {"Harbour - Episode VIII.mkv", "episode", "Harbour", 0, 8},
      {"Harbour - Episode Two - Low Tide.mkv", "episode", "Harbour", 0, 2},
      {"Saga - Episode IV (1977).mkv", "movie", "Saga - Episode IV", 0, 0},
      {"Saga Episode IV - A New Hope.mkv", "movie", "Saga Episode IV - A New Hope", 0, 0},
      {"Part of the Family.mkv", "movie", "Part of the Family", 0, 0},
      // A zero-led number opening the name before a dot and a blank, in a
      // name without a year.
      {"003. Harbour Lights - Low Tide.mkv", "episode", "Harbour Lights", 0, 3},
      {"007. Harbour (2015).mkv", "movie", "007 Harbour", 0, 0},
      // A group's block, then the episode, then the title.
      {"[Grp] 06 Harbour Lights II (720p 8bit AAC).mp4", "episode", "Harbour Lights II", 0, 6},
      // A height without its "p" beside a source word is no number of the
      // name.
      {"[Grp]Harbour_05_1080.BD.FLAC.Other-Grp_[D7F8E39D].mkv", "episode", "Harbour", 0, 5},
      {"[Grp] Harbour Special (2018) [BD-1080] [574F88D9].mkv", "movie", "Harbour Special", 0, 0},
      // The Italian season word, and a number before the mark of a series.
      {"Harbour Italia - Stagione 6 (2016) 720p ep13.mkv", "episode", "Harbour Italia", 6, 13},
      {"Harbour 2 (TV) - 05.mkv", "episode", "Harbour", 2, 5},
      {"Harbour 2 (2019).mkv", "movie", "Harbour 2", 0, 0},
  });
  // A season named by its year is the year as well; a year of the name wins.
  EXPECT_EQ(ParseAt2026("Harbour.S2014E18.720p.HDTV.x264-GRP.mkv").Year, 2014);
  EXPECT_EQ(ParseAt2026("Harbour 1940x01 Low Tide.mkv").Year, 1940);
  EXPECT_EQ(ParseAt2026("Harbour.2009.S2014E01.mkv").Year, 2009);
  EXPECT_EQ(ParseAt2026("Harbour.S12E01.mkv").Year, 0);
}

// The source and codec of a scene tail, each written one way of several.
TEST(ReleaseNamesTest, SourceAndCodecOfTheReleaseTail) {
  struct FieldCase {
    std::string path;
    std::string source;
    std::string codec;
    std::string title;  // the first search title
  };
  const std::vector<FieldCase> cases = {
      // A bare WEB in the release tail is the source; before the year it is
      // a title word.
      {"Quayside.2019.1080p.WEB.x264-GRP.mkv", "WEB", "x264", "Quayside"},
      {"Quayside.WEB.1080p.mkv", "WEB", "", "Quayside"},
      {"The.Net.1995.1080p.WEB.x264.mkv", "WEB", "x264", "The Net"},
      {"Open.Web.2015.1080p.BluRay.x264.mkv", "BluRay", "x264", "Open Web"},
      {"Grey.Web.Lantern.2021.1080p.WEB.mkv", "WEB", "", "Grey Web Lantern"},
      // A streaming service's tag yields to the WEB source after it.
      {"Quayside.S01E01.1080p.AMZN.WEB-DL.DDP5.1.H.264-GRP.mkv", "WEB-DL", "H.264", "Quayside"},
      {"Quayside.S01E01.720p.NF.WEBRip.x264-GRP.mkv", "WEBRip", "x264", "Quayside"},
      {"Quayside.S01E01.720p.HULU.x264-GRP.mkv", "HULU", "x264", "Quayside"},
      // Camera, telesync and HD rips are sources in the tail; Cam opening a
      // name is its title.
      {"Quayside.2019.TS.x264-GRP.mkv", "TS", "x264", "Quayside"},
      {"Quayside.2019.CAM.x264-GRP.mkv", "CAM", "x264", "Quayside"},
      {"Quayside.2019.HDRip.x264-GRP.mkv", "HDRip", "x264", "Quayside"},
      {"Cam.2018.1080p.WEB.x264.mkv", "WEB", "x264", "Cam"},
      // A dynamic range is the codec only when no codec is named.
      {"Quayside.2019.2160p.UHD.BluRay.DV.HDR10.HEVC-GRP.mkv", "BluRay", "HEVC", "Quayside"},
      {"Quayside.2019.2160p.WEB-DL.HDR10.x265-GRP.mkv", "WEB-DL", "x265", "Quayside"},
      {"Quayside.2019.2160p.WEB-DL.DV-GRP.mkv", "WEB-DL", "DV", "Quayside"},
      // VC-1 and MPEG2 are codecs.
      {"Quayside.2019.1080p.BluRay.VC-1.DTS-GRP.mkv", "BluRay", "VC-1", "Quayside"},
      {"Quayside.2019.DVD.MPEG2.AC3-GRP.mkv", "DVD", "MPEG2", "Quayside"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(r.Release.Source, c.source);
    EXPECT_EQ(r.Release.Codec, c.codec);
    ASSERT_FALSE(r.SearchTitles.empty());
    EXPECT_EQ(r.SearchTitles.front(), c.title);
  }
}

// Words before the year that are the release's, and release words that are
// the title's.
TEST(ReleaseNamesTest, ReleaseAndTitleWordsBeforeTheYear) {
  Check({
      // A language or cut word between the title and the year of a scene name.
      {"Harbourlight.German.2013.1080p.BluRay.mkv", "movie", "Harbourlight", 0, 0},
      {"Harbourlight.French.2001.720p.BluRay.mkv", "movie", "Harbourlight", 0, 0},
      {"Harbourlight.Directors.Cut.2004.1080p.BluRay.mkv", "movie", "Harbourlight", 0, 0},
      {"Harbourlight.Director's.Cut.2004.mkv", "movie", "Harbourlight", 0, 0},
      {"The.Good.German.2006.720p.BluRay.mkv", "movie", "The Good German", 0, 0},
      {"The.Directors.Cut.2019.mkv", "movie", "The Directors Cut", 0, 0},
      // An edition word opening the title, and numbers that are no date.
      {"Uncut.Harbour.2019.1080p.BluRay.x264.mkv", "movie", "Uncut Harbour", 0, 0},
      {"Uncut Harbour.mkv", "movie", "Uncut Harbour", 0, 0},
      {"Harbour.2019.UNCUT.1080p.mkv", "movie", "Harbour", 0, 0},
      {"40.60.2011.1080p.BluRay.x264.mkv", "movie", "40.60", 0, 0},
      {"12.25.Harbour.mkv", "movie", "Harbour", 0, 0},
  });
  EXPECT_EQ(ParseAt2026("Harbourlight.Directors.Cut.2004.1080p.BluRay.mkv").Release.Editions,
            std::vector<std::string>{"Directors Cut"});
  // A tag written onto a number title.
  Result glued = ParseAt2026("[tag]40.60.2011.BluRay.1080p.DTS-HD.mkv");
  ASSERT_FALSE(glued.Candidates.empty());
  EXPECT_EQ(glued.Candidates.front().Value, "40 60");
  EXPECT_EQ(glued.Release.Group, "tag");
}

// Episodes numbered without an S/E code, each class beside the names of the
// same shape that stay films or keep their numbers in the title.
TEST(ReleaseNamesTest, EpisodeNumbersWithoutACodeByClass) {
  Check({
      // A crossed form, dotted pair or SSEE code is read before the release
      // tail only: these are an audio layout and a codec.
      {"Harbour 2021 1080p BRRip DD5 1 X 264-EVO.mkv", "movie", "Harbour", 0, 0},
      {"Harbour 2021 1080p WEB AAC2 0 x 264-GRP.mkv", "movie", "Harbour", 0, 0},
      {"Harbour.2019.1080p.x265.crf18.S97.mkv", "movie", "Harbour", 0, 0},
      // A dotted season and two-digit episode closing the name or before a
      // spaced hyphen; a rating, a film's version number and a title that
      // follows the pair stay.
      {"Harbour.02.09.avi", "episode", "Harbour", 2, 9},
      {"Harbour - 6.01 - Low Tide.mkv", "episode", "Harbour", 6, 1},
      {"Title.8.5.mkv", "movie", "Title", 0, 0},
      {"Evangelion 1.11 You Are (Not) Alone.mkv", "movie", "Evangelion 1 11 You Are Not Alone", 0, 0},
      // Three digits opening with the season of a folder above; without the
      // folder the number stays the title's.
      {"Harbour/Season 1/102 - Low Tide.avi", "episode", "Harbour", 1, 2},
      {"Harbour/Season 2/Harbour.203.mkv", "episode", "Harbour", 2, 3},
      {"Harbour/102 - Low Tide.avi", "episode", "Harbour", 0, 102},
      {"Harbour.102.mkv", "movie", "Harbour 102", 0, 0},
      {"The 4400.mkv", "movie", "The 4400", 0, 0},
      // S0615 and 01E06 after a title; S2014 names a year.
      {"Harbour.S0615.720p.WEB-DL.mkv", "episode", "Harbour", 6, 15},
      {"Harbour 01E06.mkv", "episode", "Harbour", 1, 6},
      {"Harbour.S2014.mkv", "movie", "Harbour S2014", 0, 0},
      // An explicit code of episode 0 in season 0 is a special's.
      {"Harbour - S00E00.mkv", "episode", "Harbour", 0, 0},
      // Leading and dashed numbers; one that closes the name stays.
      {"Harbour/02 The Invitation.mp4", "episode", "Harbour", 0, 2},
      {"03-Harbour.Lights.avi", "episode", "Harbour Lights", 0, 3},
      {"003-004. Harbour - Low Tide.avi", "episode", "Harbour", 0, 3, 4},
      {"Harbour-656 Low Tide at Noon.mkv", "episode", "Harbour", 0, 656},
      {"Harbour-451.mkv", "movie", "Harbour 451", 0, 0},
      {"9 to 5.mkv", "movie", "9 to 5", 0, 0},
      // A three-digit code with its episode repeated in brackets after it;
      // an absolute number in brackets stays one.
      {"Harbour - 101 (01) [720p].mkv", "episode", "Harbour", 1, 1},
      {"Harbour - 39 (137) [720p].mkv", "episode", "Harbour", 0, 39},
      {"Harbour - 101 (01) - The Reef.mkv", "episode", "Harbour", 1, 1},
      {"Series/Harbour/Harbour - 101 (01) - The Reef.mkv", "episode", "Harbour", 1, 1},
      {"Harbour - 39 (137) - The Reef.mkv", "episode", "Harbour", 0, 39},
      // A half episode is filed with the one before it.
      {"[Grp] Harbour II - 14.5 - Debriefing.mkv", "episode", "Harbour II", 0, 14},
      // The crossed episode after its season, episodes joined by "and", and
      // the first of two codes naming the season.
      {"Harbour-s03-x01.mkv", "episode", "Harbour", 3, 1},
      {"Harbour_Lights.1x02and03and04.mkv", "episode", "Harbour Lights", 1, 2, 4},
      {"harbour.s19e09_s20e14.hdtv.mkv", "episode", "harbour", 19, 9},
      // A title number crossed like a code yields to the sure code after it.
      {"12-13.2x2 Harbour.S05E012E013.mkv", "episode", "2x2 Harbour", 5, 12, 13},
      // The number of a film of a series, and an episode word inside a
      // film's title.
      {"[Grp] Harbour the Movie 3 - The Reef [1080p].mkv", "movie", "Harbour the Movie 3 - The Reef", 0, 0},
      {"Saga.Episode.7.The.Awakening.2015.1080p.mkv", "movie", "Saga Episode 7 The Awakening", 0, 0},
      // Guards that name no episode.
      {"Apollo 13.mkv", "movie", "Apollo 13", 0, 0},
      {"Room 3-1.mkv", "movie", "Room 3-1", 0, 0},
      {"2 x 4.mkv", "movie", "2 x 4", 0, 0},
  });
  const Result year_title = ParseAt2026("1917.mkv");
  EXPECT_EQ(year_title.Year, 1917);
  EXPECT_EQ(year_title.Episode, 0);
  EXPECT_NE(year_title.Type, MediaType::kEpisode);
}

// Episode and season words of other languages, each held to a number next
// to it that is no year.
TEST(ReleaseNamesTest, EpisodeAndSeasonWordsOfOtherLanguages) {
  Check({
      {"Harbour - Серия 11.mkv", "episode", "Harbour", 0, 11},
      {"Харбор (05 сер.) - webrip1080p.mkv", "episode", "Харбор", 0, 5},
      {"Harbour сезон 2 эпизод 5.mkv", "episode", "Harbour", 2, 5},
      {"ХАРБОР СЕЗОН 1 СЕРИЯ 2.mkv", "episode", "ХАРБОР", 1, 2},
      {"Harbour - odc. 10.mp4", "episode", "Harbour", 0, 10},
      {"Harbour Sezon 3 Odcinek 4.mkv", "episode", "Harbour", 3, 4},
      {"Harbour sezon 1 seria 3.mkv", "episode", "Harbour", 1, 3},
      {"Harbour [cap. 3].mkv", "episode", "Harbour", 0, 3},
      {"Harbour T01xE08.mkv", "episode", "Harbour", 1, 8},
      {"Harbour Temporada 1 Episódio 9.mkv", "episode", "Harbour", 1, 9},
      {"Harbour Stagione 4 Puntata 2.mkv", "episode", "Harbour", 4, 2},
      {"Harbour Staffel 2 Folge 7.mkv", "episode", "Harbour", 2, 7},
      {"Harbour Saison 3 Épisode 4.mkv", "episode", "Harbour", 3, 4},
      {"Harbour Sezon 2 Bölüm 5.mkv", "episode", "Harbour", 2, 5},
      {"Harbour 12. Bölüm.mkv", "episode", "Harbour", 0, 12},
      {"Harbour Řada 2 Díl 6.mkv", "episode", "Harbour", 2, 6},
      // Guards: the words without a number, or with a year.
      {"Temporada de Patos.mkv", "movie", "Temporada de Patos", 0, 0},
      {"Folge dem Fluss.mkv", "movie", "Folge dem Fluss", 0, 0},
      {"Harbour Staffel 2019.mkv", "movie", "Harbour Staffel", 0, 0},
      {"Harbour - Серия 2019.mkv", "movie", "Harbour - Серия", 0, 0},
  });
}

// Words the release rule leaves to the title stay in it; release words
// after the title leave it.
TEST(ReleaseNamesTest, TitleWordsBesideReleaseWords) {
  Check({
      {"Complete.Strangers.2019.1080p.BluRay.mkv", "movie", "Complete Strangers", 0, 0},
      {"A Complete Unknown 2024 1080p WEB-DL.mkv", "movie", "A Complete Unknown", 0, 0},
      {"Extended.Family.2019.mkv", "movie", "Extended Family", 0, 0},
      {"9.1.1.Harbour.2019.1080p.WEB.mkv", "movie", "9.1 1 Harbour", 0, 0},
      {"4.20.Harbour.2018.1080p.BluRay.mkv", "movie", "4.20 Harbour", 0, 0},
      {"[DVDRip-ITA]Harbour Lights [CR-Bt].avi", "movie", "Harbour Lights", 0, 0},
      {"High Heat *2022* [BRRip.XviD] Lektor PL.avi", "movie", "High Heat", 0, 0},
      {"Harbour Lights (CamRip / 2014).avi", "movie", "Harbour Lights", 0, 0},
      // Guards: pack and edition words where the title ends, a date before
      // the title.
      {"Harbour Complete.mkv", "movie", "Harbour", 0, 0},
      {"Harbour Extended.mkv", "movie", "Harbour", 0, 0},
      {"Harbour.2019.EXTENDED.1080p.mkv", "movie", "Harbour", 0, 0},
      {"12.25.Harbour.mkv", "movie", "Harbour", 0, 0},
  });
  EXPECT_EQ(ParseAt2026("High Heat *2022* [BRRip.XviD] Lektor PL.avi").Year, 2022);
  EXPECT_EQ(ParseAt2026("[DVDRip-ITA]Harbour Lights [CR-Bt].avi").Release.Source, "DVDRip");
  EXPECT_EQ(ParseAt2026("Harbour Lights (CamRip / 2014).avi").Release.Source, "CamRip");
}

// The group, resolution and codec of a scene tail.
TEST(ReleaseNamesTest, GroupResolutionAndCodecOfTheSceneTail) {
  struct FieldCase {
    std::string path;
    std::string group;
    std::string resolution;
    std::string codec;
  };
  const std::vector<FieldCase> cases = {
      // A group in any case joined by a hyphen to the last release word.
      {"Harbour.2019.1080p.BluRay.x264-FraMeSToR.mkv", "FraMeSToR", "1080p", "x264"},
      {"Harbour.S01E03.720p.NF.WEBRip.x264-GalaxyTV.mkv", "GalaxyTV", "720p", "x264"},
      // The release word may span tokens of its own.
      {"Harbour.2019.1080p.WEB-DL.DDP5.1.H.264-NTb.mkv", "NTb", "1080p", "H.264"},
      {"Harbour.2016.1080p.BluRay.REMUX.AVC.DD2.0-ViCAP.mkv", "ViCAP", "1080p", "AVC"},
      {"Harbour.2019.1080p.WEB-DL.mkv", "", "1080p", ""},
      {"Harbour.2019.1080p.x264.Lights-Out.mkv", "", "1080p", "x264"},
      {"Harbour-Lights.2019.mkv", "", "", ""},
      // A size label gives way to the height, a colour depth to the codec.
      {"Harbour.2019.UHD.BluRay.2160p.HEVC-GRP.mkv", "GRP", "2160p", "HEVC"},
      {"Harbour.2019.4K.2160p.mkv", "", "2160p", ""},
      {"Harbour.2019.UHD.BluRay.mkv", "", "UHD", ""},
      {"Harbour.2019.1080p.10bit.x265-GRP.mkv", "GRP", "1080p", "x265"},
      {"Harbour.2019.1080p.10bit.mkv", "", "1080p", "10bit"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.path);
    Result r = ParseAt2026(c.path);
    EXPECT_EQ(r.Release.Group, c.group);
    EXPECT_EQ(r.Release.Resolution, c.resolution);
    EXPECT_EQ(r.Release.Codec, c.codec);
  }
}

TEST(ReleaseNamesTest, OptionsWithoutClockUseTheSystemClock) {
  util::Result<Result> r = Parse("Film.2019.mkv", {[](Options& o) { o.Now = nullptr; }});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Year, 2019);
  EXPECT_EQ(Parser(Options{}).Parse("Show.S01E02.mkv")->Episode, 2);
}

}  // namespace release_names_test_cc
}  // namespace
}  // namespace medianame
