/*
 * Checks how descriptions from TMDB and the results of probing a video file are written into a
 * MediaItem. mergeMovieMetadata and mergeTVMetadata work on an item that may already hold values,
 * which an empty source text leaves alone; the cast is mapped separately by mapCastSources.
 * mergeVideoMetadata adds the tracks of the file and the subtitles lying beside it, each under an
 * id that occurs once. One test holds the TMDB mapping against the store's column tables, so that
 * the two cannot drift apart unnoticed.
 */
#include "media/command/item_mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "media/command/track_mapping.h"
#include "media/domain/media_item_type.h"
#include "media/store/fetched_columns.h"
#include "media/store/item_row.h"
#include "media_home_fixture.h"

namespace media::command {
namespace {
namespace item_mapping_test_cc {

using domain::MediaItem;
using mediameta::model::MovieInfo;
using mediameta::model::TVInfo;

TEST(MovieMerge, EmptySourceValuesKeepTheItemsAndAdultIsAlwaysCopied) {
  MediaItem item;
  item.Overview = "kept";
  item.Adult = true;
  item.Language = "fr";
  // Adult is not given here and so is false, which replaces the item's true: a bool has no empty
  // value that could mean "not known". The missing overview, in contrast, leaves "kept" in place.
  mergeMovieMetadata(item, MovieInfo{.Title = "Fight Club", .Language = "zh-CN", .ReleaseDate = "1999-10-15"});
  EXPECT_EQ(item.Title, "Fight Club");
  EXPECT_EQ(item.Overview, "kept");
  EXPECT_FALSE(item.Adult);
  // The region is cut off, so zh-CN is stored as its two-letter code.
  EXPECT_EQ(item.Language, "zh");
  EXPECT_EQ(item.ReleaseDate, "1999-10-15");
  // A film's release date fills the air date as well.
  EXPECT_EQ(item.AirDate, "1999-10-15");

  // Merged into the same item, so the zh of the first merge is there to be kept.
  mergeMovieMetadata(item, MovieInfo{.Language = "xyz"});
  EXPECT_EQ(item.Language, "zh") << "a code without a two-letter form changes nothing";
}

// The runtime from TMDB is used only where the item has no duration yet: 5400 stays 5400 against
// 6000, while 0 becomes 6000.
TEST(MovieMerge, TheProbesDurationWins) {
  struct Case {
    int64_t probe;
    int64_t runtime;
    int64_t want;
  } cases[] = {{5400, 6000, 5400}, {0, 6000, 6000}, {0, 0, 0}};
  for (const auto& c : cases) {
    MediaItem item;
    item.DurationSeconds = c.probe;
    mergeMovieMetadata(item, MovieInfo{.DurationSecond = c.runtime});
    EXPECT_EQ(item.DurationSeconds, c.want) << c.probe << "/" << c.runtime;
  }
}

// Each level links to the one above it and to the series: episode 63056 has parent 3624 and top
// 1399, and season 3624 has 1399 for both. Without a season id the parent stays empty and does not
// fall back to the series. An empty level is typed as a series but gets no top link, unlike the
// row that says "series".
TEST(TVMerge, LevelsSetTypeTitleAndTmdbLinks) {
  struct Case {
    std::string name;
    TVInfo tv;
    std::string type, title, tmdb, parent, top;
  } cases[] = {
      {"series by its own id",
       {.Level = "series", .SeriesTitle = "Thrones", .TMDBID = "1399"},
       "Series",
       "Thrones",
       "1399",
       "",
       "1399"},
      {"season",
       {.Level = "season", .SeriesTitle = "Thrones", .TMDBSeriesID = "1399", .TMDBSeasonID = "3624"},
       "Season",
       "Thrones",
       "3624",
       "1399",
       "1399"},
      {"episode takes its own title only",
       {.Level = "episode",
        .SeriesTitle = "Thrones",
        .TMDBSeriesID = "1399",
        .TMDBSeasonID = "3624",
        .TMDBEpisodeID = "63056"},
       "Episode",
       "old",
       "63056",
       "3624",
       "1399"},
      {"episode without a season id",
       {.Level = "episode", .EpisodeTitle = "Pilot", .TMDBSeriesID = "1399", .TMDBEpisodeID = "63056"},
       "Episode",
       "Pilot",
       "63056",
       "",
       "1399"},
      {"empty level is a series", {.SeriesTitle = "S", .TMDBID = "7"}, "Series", "S", "7", "", ""},
  };
  for (const auto& c : cases) {
    MediaItem item;
    // Shows whether a merge touched the title. An episode without a title of its own keeps "old"
    // and does not take the name of its series.
    item.Title = "old";
    mergeTVMetadata(item, c.tv);
    EXPECT_EQ(item.ItemType, c.type) << c.name;
    EXPECT_EQ(item.Title, c.title) << c.name;
    EXPECT_EQ(item.TmdbID, c.tmdb) << c.name;
    EXPECT_EQ(item.ParentTmdbID, c.parent) << c.name;
    EXPECT_EQ(item.TopTmdbID, c.top) << c.name;
  }
}

TEST(TVMerge, NegativeSeasonNumbersAreCopiedZeroIsNot) {
  MediaItem item;
  item.SeasonNumber = 3;
  // 0 counts as not given, so the 3 set above stays.
  mergeTVMetadata(item, TVInfo{.Level = "season", .SeasonNumber = 0});
  EXPECT_EQ(item.SeasonNumber, 3);
  // The test for a given number is "not zero" rather than "above zero", so -2 replaces the 3.
  mergeTVMetadata(item, TVInfo{.Level = "season", .SeasonNumber = -2});
  EXPECT_EQ(item.SeasonNumber, -2);
  mergeTVMetadata(item, TVInfo{.Level = "season", .FirstAirDate = "2011-04-17"});
  EXPECT_EQ(item.ReleaseDate, "2011-04-17") << "the first air date stands in for a missing release date";
}

TEST(CastMapping, OnlyCastWithATmdbIdInOrder) {
  // The middle entry has an empty TMDBID and is dropped; the other two stay in their order.
  std::vector<mediameta::model::CastInfo> cast{
      {{.TMDBID = "1", .Name = "A", .Popularity = 2.5}, "Hero", 0},
      {{.TMDBID = "", .Name = "B"}, "Extra", 1},
      {{.TMDBID = "3", .Name = "C"}, "Villain", 2},
  };
  auto mapped = mapCastSources(cast);
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(mapped[0].Name, "A");
  EXPECT_EQ(mapped[0].Character, "Hero");
  EXPECT_EQ(mapped[0].Popularity, 2.5);
  // Order is copied from the source and not counted anew, so the second entry of the result still
  // has 2.
  EXPECT_EQ(mapped[1].Order, 2);
  EXPECT_TRUE(mapCastSources({}).empty());
}

// Walks every column of the row, so that a column added to the record and
// the table that TMDB should fill and the mapping forgets fails here: each
// column is filled from a film or an episode that TMDB describes whole, or
// is one that TMDB never gives.
TEST(TMDBMapping, FillsEveryColumnButTheRowsIdentityAndItsFile) {
  // Used by both the film and the episode. The entry needs an id, or mapCastSources would drop it
  // and the cast column would look unfilled.
  const mediameta::model::CreditsInfo credits{.Cast = {{{.TMDBID = "7", .Name = "Name"}, "Hero", 1}}};
  MovieInfo movie{.Title = "Film",
                  .OriginalTitle = "Original",
                  .Adult = true,
                  .Language = "en",
                  .ContentRating = "PG-13",
                  .Status = "Released",
                  .ReleaseDate = "1999-10-15",
                  .ProductionYear = 1999,
                  .DurationSecond = 8340,
                  .VoteAverage = 8.4,
                  .VoteCount = 30000,
                  .Popularity = 60.5,
                  .TMDBID = "550",
                  .PosterURL = "https://image.example/p.jpg",
                  .BackdropURL = "https://image.example/b.jpg",
                  .Credits = credits};
  TVInfo episode{.Level = "episode",
                 .SeriesTitle = "Show",
                 .OriginalTitle = "Original Show",
                 .EpisodeTitle = "Pilot",
                 .Language = "ja",
                 .ContentRating = "TV-14",
                 .Status = "Ended",
                 .FirstAirDate = "2011-04-17",
                 .LastAirDate = "2019-05-19",
                 .ReleaseDate = "2011-04-17",
                 .ProductionYear = 2011,
                 .DurationSecond = 3600,
                 .SeasonNumber = 1,
                 .EpisodeNumber = 2,
                 .SeasonEpisodeCount = 10,
                 .VoteAverage = 8.1,
                 .VoteCount = 2000,
                 .Popularity = 40.5,
                 .TMDBID = "63057",
                 .TMDBSeriesID = "1399",
                 .TMDBSeasonID = "3624",
                 .TMDBEpisodeID = "63056",
                 .PosterURL = "https://image.example/e.jpg",
                 .BackdropURL = "https://image.example/eb.jpg",
                 .Credits = credits};
  // These three fields belong to the shared base TMDBFacts. Assigning through a base pointer
  // replaces that part only, so the values given above stay.
  for (auto* facts :
       {static_cast<mediameta::model::TMDBFacts*>(&movie), static_cast<mediameta::model::TMDBFacts*>(&episode)}) {
    *facts = {.Overview = "Overview", .Genres = {"Drama"}, .Regions = {"US"}};
  }
  MediaItem film, show;
  mergeMovieMetadata(film, movie);
  film.Casts = mapCastSources(movie.Credits.Cast);
  mergeTVMetadata(show, episode);
  show.Casts = mapCastSources(episode.Credits.Cast);

  const MediaItem empty;
  // The columns TMDB must leave alone. The loop below fails if one of them gets filled, and the
  // comparison after it fails if one is missing from the unfilled.
  const std::set<std::string> not_tmdbs = {"id",      "created_at", "updated_at", "deleted_at",
                                           "user_id", "path",       "parent_id",  "manual_match"};
  std::set<std::string> unfilled;
  for (const auto& column : store::ItemTable().columns()) {
    // A read-only column is not written from an item, so there is no value to compare.
    if (column.role == decltype(column.role)::kReadOnly) continue;
    // A column counts as filled if its written value differs from that of an empty item, for the
    // film or for the episode. The sample values above must therefore differ from the defaults:
    // Adult is true and the counts are not zero. A new field left at its default there would be
    // reported as unfilled.
    auto blank = column.write(empty).text();
    bool filled = column.write(film).text() != blank || column.write(show).text() != blank;
    if (!filled) unfilled.insert(column.name);
    if (filled) {
      EXPECT_FALSE(not_tmdbs.contains(column.name)) << column.name << " is not TMDB's to fill";
    }
  }
  std::set<std::string> file_facts;
  for (const auto& column : store::ItemFileFacts().columns()) {
    // The duration is a fact of the file too, but TMDB's runtime can fill it, so it is not
    // expected among the unfilled.
    if (column.name != "duration_seconds") file_facts.insert(column.name);
  }
  std::set<std::string> want = not_tmdbs;
  want.insert(file_facts.begin(), file_facts.end());
  // Compared for equality, so it fails both for a column the mapping forgets and for a file column
  // that TMDB data begins to fill.
  EXPECT_EQ(unfilled, want);

  // What TMDB fills, a rescrape writes; what a language refresh writes, TMDB
  // fills.
  std::set<std::string> rescraped;
  for (const auto& column : store::RescrapeColumns().columns()) rescraped.insert(column.name);
  for (const auto& column : store::ItemTable().columns()) {
    // Columns that TMDB does not fill are passed over, as a rescrape has nothing to write there.
    if (column.role == decltype(column.role)::kReadOnly || unfilled.contains(column.name)) continue;
    EXPECT_TRUE(rescraped.contains(column.name)) << column.name << " comes from TMDB and no rescrape writes it";
  }
  for (const auto& column : store::TMDBTextColumns().columns()) {
    EXPECT_FALSE(unfilled.contains(column.name)) << column.name << " is refreshed but TMDB never fills it";
  }
}

TEST(TrackMapping, ExternalSubtitlesLiveBesideTheVideosCataloguePath) {
  // Path and id are put together from the folder of the video's catalogue path and the subtitle's
  // file name: /films and Movie.zh.srt give external:/films/Movie.zh.srt.
  auto mapped = mapExternalSubtitles(
      "/films/Movie.mkv",
      {{.Format = " srt ", .Language = "chi", .Title = "", .FileName = "Movie.zh.srt"},
       {.Format = "ass", .Language = "zh", .ChineseVariant = "simplified", .Title = "1", .FileName = "Movie.sc.ass"},
       {.Format = "srt", .Language = "en", .Title = "Director's cut", .FileName = "Movie.en.srt"}});
  ASSERT_EQ(mapped.size(), 3u);
  EXPECT_EQ(mapped[0].Path, "/films/Movie.zh.srt");
  EXPECT_EQ(mapped[0].ID, "external:/films/Movie.zh.srt");
  EXPECT_EQ(mapped[0].Source, "external");
  // The blanks around " srt " are trimmed, and below the three-letter code chi becomes zh.
  EXPECT_EQ(mapped[0].Format, "srt");
  EXPECT_EQ(mapped[0].Language, "zh");
  EXPECT_EQ(mapped[1].Title, "简中") << "a one-digit title gives way to the label";
  EXPECT_EQ(mapped[2].Title, "Director's cut");
}

// An entry without an id is dropped. Of two with the same id the earlier one wins, and the order
// of the rest is kept.
TEST(TrackMapping, SubtitlesKeepTheFirstOfEachId) {
  auto deduped = dedupeSubtitles({{.ID = "embedded:2", .Title = "first"},
                                  {.ID = ""},
                                  {.ID = "embedded:2", .Title = "second"},
                                  {.ID = "external:/a.srt"}});
  ASSERT_EQ(deduped.size(), 2u);
  EXPECT_EQ(deduped[0].Title, "first");
  EXPECT_EQ(deduped[1].ID, "external:/a.srt");
}

TEST(TrackMapping, ProbeIntoItemWithEmbeddedAndExternalTracks) {
  testing::MediaHome home;
  home.Touch("u1", "/films/Movie.mkv");
  home.Touch("u1", "/films/Movie.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n");
  // Lies in the same folder but belongs to another video by its name, so it must not turn up among
  // the item's subtitles.
  home.Touch("u1", "/films/Other.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
  mediaprobe::model::MediaInfo info{.CanPlay = true, .DurationSecond = 60};
  info.VideoTracks.push_back(
      {.TrackID = " 1 ", .Index = 0, .Format = " hevc ", .Width = 3840, .DynamicRange = "HDR10"});
  info.AudioTracks.push_back({.Index = 1, .Format = "aac", .Language = "jpn", .Title = " Main "});
  info.Subtitles.push_back({.Index = 2, .Format = "subrip", .Language = "chi", .IsDefault = true});
  // Has the same index as the track before it, so both would be embedded:2 and only the first is
  // kept.
  info.Subtitles.push_back({.Index = 2, .Format = "dup"});

  MediaItem item;
  item.UserID = "u1";
  item.Path = "/films/Movie.mkv";
  ASSERT_TRUE(mergeVideoMetadata(item, info));
  EXPECT_EQ(item.ItemType, "Video");
  EXPECT_EQ(item.DurationSeconds, 60);
  ASSERT_EQ(item.VideoTracks.size(), 1u);
  // The id is made from the stream index and not from TrackID, which is 1 here.
  EXPECT_EQ(item.VideoTracks[0].ID, "embedded:0");
  EXPECT_EQ(item.VideoTracks[0].TrackID, "1");
  EXPECT_EQ(item.VideoTracks[0].Format, "hevc");
  EXPECT_EQ(item.VideoTracks[0].Width, 3840);
  ASSERT_EQ(item.AudioTracks.size(), 1u);
  EXPECT_EQ(item.AudioTracks[0].Language, "ja");
  EXPECT_EQ(item.AudioTracks[0].Title, "Main");
  // One embedded track, after the repeated index 2 is dropped, and one file beside the video.
  ASSERT_EQ(item.Subtitles.size(), 2u);
  EXPECT_EQ(item.Subtitles[0].ID, "embedded:2");
  EXPECT_EQ(item.Subtitles[0].Format, "subrip");
  EXPECT_EQ(item.Subtitles[1].ID, "external:/films/Movie.en.srt");

  MediaItem untouched;
  untouched.UserID = "u1";
  untouched.Path = "/films/Movie.mkv";
  // An unplayable file is no error: the merge succeeds and leaves the item as it was.
  ASSERT_TRUE(mergeVideoMetadata(untouched, {.CanPlay = false, .DurationSecond = 60}));
  EXPECT_EQ(untouched.ItemType, "") << "an unplayable file changes nothing";
  EXPECT_EQ(untouched.DurationSeconds, 0);

  // The probe result is the one that merged well above, so only the folder can make the
  // difference.
  item.Path = "/missing/Movie.mkv";
  auto unlisted = mergeVideoMetadata(item, info);
  EXPECT_FALSE(unlisted) << "a folder that cannot be listed fails the merge";
  // The folder is opened from the home: a link out of it is not followed.
  home.Touch("u2", "/Movie.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n");
  // The link leads from the home of u1 into that of u2, where a matching Movie.en.srt does exist.
  // The merge has to fail even so, which shows that the link itself is refused and not merely that
  // no subtitle was found.
  std::filesystem::create_directory_symlink(home.Home("u2"), home.Home("u1") + "/escape");
  item.Path = "/escape/Movie.mkv";
  EXPECT_FALSE(mergeVideoMetadata(item, info));
}

}  // namespace item_mapping_test_cc
}  // namespace
}  // namespace media::command
