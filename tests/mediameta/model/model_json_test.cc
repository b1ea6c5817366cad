/*
 * Pins the exact JSON text of the metadata records: key names, key order and which empty values
 * are left out. Each test fills a record, converts it to util::Json and compares the whole dumped
 * string, so a moved, added or missing key fails even when the data is equivalent.
 */
#include <gtest/gtest.h>

#include "mediameta/model/movie_info.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/model/person_info.h"
#include "mediameta/model/tv_info.h"
#include "mediameta/model/video_info.h"

namespace mediameta::model {
namespace {
namespace model_json_test_cc {

std::string Dump(const util::Json& j) { return util::DumpJson(j); }

TEST(ModelJsonTest, EmptyRecordsKeepOnlyTheAlwaysWrittenKeys) {
  // Unset fields are dropped, but adult is written even when false and credits even when empty. TV
  // records have credits without adult, and persons have adult without credits.
  EXPECT_EQ(Dump(util::Json(MovieInfo{})), R"({"adult":false,"credits":{}})");
  EXPECT_EQ(Dump(util::Json(TVInfo{.Level = kTVLevelSeries})), R"({"level":"series","credits":{}})");
  EXPECT_EQ(Dump(util::Json(PersonInfo{})), R"({"adult":false})");
  EXPECT_EQ(Dump(util::Json(VideoInfo{})), "{}");
  EXPECT_EQ(Dump(util::Json(ParseInfoCore{})), "{}");
}

TEST(ModelJsonTest, FieldOrderOmitRulesAndFlattenedCredits) {
  MovieInfo movie;
  movie.Title = "Fight Club";
  movie.Genres = {"Drama"};
  movie.Adult = true;
  movie.ProductionYear = 1999;
  // Widening the float 7.8f to double gives 7.800000190734863, and the dump must print that value
  // without rounding it back to 7.8.
  movie.VoteAverage = static_cast<double>(7.8f);
  movie.TMDBID = "550";
  CastInfo first;
  first.TMDBID = "819";
  first.Name = "Edward Norton";
  first.Gender = 2;
  first.Character = "The Narrator";
  // A zero order is omitted like other zero numbers, so the first cast entry has no order key
  // while the second writes 1. A reader has to take a missing order as 0.
  first.Order = 0;
  CastInfo second;
  second.Name = "Brad Pitt";
  second.Order = 1;
  second.Popularity = 1.5;
  CrewInfo crew;
  crew.Name = "David Fincher";
  crew.Job = "Director";
  movie.Credits.Cast = {first, second};
  movie.Credits.Crew = {crew};
  EXPECT_EQ(Dump(util::Json(movie)),
            R"({"title":"Fight Club","genres":["Drama"],"adult":true,"productionYear":1999,)"
            R"("voteAverage":7.800000190734863,"tmdbId":"550","credits":{"cast":[)"
            R"({"tmdbId":"819","name":"Edward Norton","gender":2,"character":"The Narrator"},)"
            R"({"name":"Brad Pitt","popularity":1.5,"order":1}],"crew":[{"name":"David Fincher","job":"Director"}]}})");
}

TEST(ModelJsonTest, TVLevelsAndPerson) {
  TVInfo series{.Level = kTVLevelSeries, .SeriesTitle = "Foo", .TMDBID = "1", .TMDBSeriesID = "1"};
  EXPECT_EQ(Dump(util::Json(series)),
            R"({"level":"series","seriesTitle":"Foo","tmdbId":"1","tmdbSeriesId":"1","credits":{}})");
  TVInfo episode{.Level = kTVLevelEpisode, .EpisodeTitle = "Pilot", .SeasonNumber = 1, .EpisodeNumber = 5};
  EXPECT_EQ(Dump(util::Json(episode)),
            R"({"level":"episode","episodeTitle":"Pilot","seasonNumber":1,"episodeNumber":5,"credits":{}})");

  PersonInfo person{.TMDBID = "287", .Name = "Brad Pitt", .OriginalName = "Brad Pitt", .AlsoKnownAs = {"X"}};
  // Assigning an empty Deathday still writes no key.
  person.Deathday = "";
  EXPECT_EQ(Dump(util::Json(person)),
            R"({"tmdbId":"287","name":"Brad Pitt","originalName":"Brad Pitt","alsoKnownAs":["X"],"adult":false})");
}

TEST(ModelJsonTest, ParseFactsAndPlainVideo) {
  ParseInfoCore parse{.Title = "Foo",
                      .Year = 2020,
                      .Season = 1,
                      .Episode = 2,
                      .FileKey = "0123456789abcdef",
                      .Resolution = "1080p",
                      .Group = "GRP"};
  EXPECT_EQ(Dump(util::Json(parse)),
            R"({"title":"Foo","year":2020,"season":1,"episode":2,"fileKey":"0123456789abcdef",)"
            R"("resolution":"1080p","group":"GRP"})");
  // Positional values depend on the member order of VideoInfo. An original title equal to the
  // title is still written.
  EXPECT_EQ(Dump(util::Json(VideoInfo{"Clip", "Clip", 2001})),
            R"({"title":"Clip","originalTitle":"Clip","productionYear":2001})");
}

}  // namespace model_json_test_cc
}  // namespace
}  // namespace mediameta::model
