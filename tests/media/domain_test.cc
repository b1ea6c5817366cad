/*
 * Pins down the derived values and the JSON form of the media records: resolution labels, track
 * ids, dates, and which fields are written, left out or kept empty. Most tests fill a record by
 * hand, dump it and compare the exact text or key order, so renaming or moving a field shows up
 * here. The last test compares the text written directly from an item with the dump of the parsed
 * text, so the two ways of producing JSON can't drift apart. Tests that expect formatted times use
 * the fixture that fixes the time zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "media/domain/match_task.h"
#include "media/domain/media_item.h"
#include "media/domain/media_item_with_state.h"
#include "media/domain/person_detail.h"
#include "media/domain/resolution_label.h"
#include "media/domain/season_summary.h"
#include "media/domain/tracks.h"
#include "util/json.h"
#include "util/json_writer.h"

namespace media::domain {
namespace {
namespace domain_test_cc {

// Counts from the Unix epoch, with the fraction given separately in nanoseconds: UTC(1700000001,
// 250000000) is 2023-11-14T22:13:21.25Z.
util::SysTime UTC(int64_t seconds, int64_t nanos = 0) {
  return util::SysTime(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

// The expected times end in "Z", which holds only if the local zone is UTC. tzset() makes the C
// library read the changed variable. The setting stays in force for the rest of the process.
class LocalZoneUTC : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Either side reaching a threshold is enough: 7680 by 1 is "8K". A size of 3839 by 2159 misses 4K
// by one on both sides and falls to "2K". Below the smallest step the plain size is given, as in
// "853x479". If neither side is positive the label is empty, but one positive side still yields
// "-5x100".
TEST(ResolutionLabel, Thresholds) {
  struct Case {
    int64_t width, height;
    std::string want;
  } cases[] = {
      {0, 0, ""},       {-1, -1, ""},       {0, 1080, "1080P"},    {7680, 1, "8K"},
      {3840, 0, "4K"},  {3839, 2159, "2K"}, {2560, 1, "2K"},       {1280, 0, "720P"},
      {0, 720, "720P"}, {854, 0, "480P"},   {853, 479, "853x479"}, {-5, 100, "-5x100"},
      {1, 4320, "8K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveMediaResolutionLabel(c.width, c.height), c.want) << c.width << "x" << c.height;
  }
  // Two tracks share one label. The tall one reaches 1080P through its height alone, as the 0 by
  // 1080 row above does. A list without tracks has no label.
  MediaVideoInfo wide, tall;
  wide.Width = 1920, wide.Height = 800;
  tall.Width = 1440, tall.Height = 1080;
  EXPECT_EQ(ResolveMediaTrackResolutionLabel({wide, tall}), "1080P");
  EXPECT_EQ(ResolveMediaTrackResolutionLabel({}), "");
}

TEST(Tracks, ConstructorsTrimAndNormalise) {
  // The id is built from the index, not from the track id: index 2 gives "embedded:2" although the
  // track id is "0x2". Language codes are trimmed, lowered and shortened, so " ENG " becomes "en".
  auto audio = NewEmbeddedAudioInfo(2, " 0x2 ", " aac ", " ENG ", " Main ");
  EXPECT_EQ(audio.GetID(), "embedded:2");
  EXPECT_EQ(audio.TrackID, "0x2");
  EXPECT_EQ(audio.Format, "aac");
  EXPECT_EQ(audio.Title, "Main");
  EXPECT_EQ(audio.Source, "embedded");
  EXPECT_EQ(audio.Language, "en");

  // An external subtitle has no index, so its trimmed path serves as the id. The three-letter
  // "chi" is stored as "zh".
  auto external = NewExternalSubtitleInfo("  /Movies/a.srt ", " srt ", "chi", " 中文 ");
  EXPECT_EQ(external.GetID(), "external:/Movies/a.srt");
  EXPECT_EQ(external.Path, "/Movies/a.srt");
  EXPECT_EQ(external.Source, "external");
  EXPECT_EQ(util::DumpJson(external),
            R"({"id":"external:/Movies/a.srt","source":"external","path":"/Movies/a.srt","format":"srt",)"
            R"("language":"zh","title":"中文"})");

  // Empty fields are left out of the JSON altogether, here the track id, language and title.
  auto embedded = NewEmbeddedSubtitleInfo(3, "", "subrip", "", "");
  EXPECT_EQ(util::DumpJson(embedded), R"({"id":"embedded:3","source":"embedded","format":"subrip"})");

  // Index 0 is a valid index and still produces the id "embedded:0".
  auto video = NewEmbeddedVideoInfo(0, " 1 ", " hevc ", " Main 10 ", 3840, 2160, 20000000, 23.976, 10, " HDR10 ");
  EXPECT_EQ(util::DumpJson(video),
            R"({"id":"embedded:0","trackId":"1","source":"embedded","format":"hevc","profile":"Main 10",)"
            R"("width":3840,"height":2160,"bitrate":20000000,"frameRate":23.976,"colorDepth":10,)"
            R"("dynamicRange":"HDR10"})");
}

TEST(MediaItemRecord, ReleaseSortDateAndJson) {
  MediaItem item;
  // The air date serves only while there is no release date. Once both are set the release date
  // wins, though here it is the earlier of the two.
  item.AirDate = "2020-01-02";
  EXPECT_EQ(item.ReleaseSortDate(), "2020-01-02");
  item.ReleaseDate = "2019-05-01";
  EXPECT_EQ(item.ReleaseSortDate(), "2019-05-01");
  EXPECT_EQ(MediaItem{}.ReleaseSortDate(), "");

  // Given a value so that its absence from the JSON shows the field is never written, rather than
  // skipped for being empty.
  item.DeletedAt = UTC(1);
  MediaCastInfo cast;
  cast.Name = "A";
  // An order of 0 is treated as unset, which is why the cast entry below holds just the name.
  cast.Order = 0;
  item.Casts = {cast};
  util::Json j = item;
  EXPECT_FALSE(j.contains("deletedAt"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  // Compares the order as well as the names, so a field added to the record has to be entered here
  // at its place.
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "createdAt",
                                            "updatedAt",
                                            "userId",
                                            "path",
                                            "parentId",
                                            "fileSize",
                                            "itemType",
                                            "title",
                                            "originalTitle",
                                            "overview",
                                            "genres",
                                            "regions",
                                            "adult",
                                            "language",
                                            "contentRating",
                                            "productionYear",
                                            "durationSeconds",
                                            "voteAverage",
                                            "tmdbId",
                                            "releaseDate",
                                            "parentTmdbId",
                                            "topTmdbId",
                                            "airDate",
                                            "seasonNumber",
                                            "episodeNumber",
                                            "seasonEpisodeCount",
                                            "poster",
                                            "backdrop",
                                            "casts",
                                            "videoTracks",
                                            "audioTracks",
                                            "subtitles"}));
  // An empty list is written as an empty array, not as null and not left out.
  EXPECT_EQ(j["genres"], util::Json::array());
  EXPECT_EQ(util::DumpJson(j["casts"]), R"([{"name":"A"}])");
}

TEST(PersonDetailRecord, OmitsEmptyButAdult) {
  MediaPersonDetail p;
  // `adult` is written even when false, while the other fields disappear when empty.
  EXPECT_EQ(util::DumpJson(p), R"({"adult":false})");
  p.Name = "N";
  p.AlsoKnownAs = {"M"};
  p.Popularity = 1.5;
  EXPECT_EQ(util::DumpJson(p), R"({"name":"N","alsoKnownAs":["M"],"popularity":1.5,"adult":false})");
}

TEST_F(LocalZoneUTC, MatchTaskStatusEvent) {
  MediaMatchTaskSnapshot snapshot;
  snapshot.TaskID = "t1";
  snapshot.Status = kMediaMatchTaskStatusQueued;
  snapshot.Kind = kMediaMatchTaskKindRescrapeMedia;
  // 1700042400 is 10:00:00 on 15 November 2023, and the half second prints as ".5" without
  // trailing zeros. The two times left unset come out as empty strings.
  snapshot.SubmittedAt = UTC(1700042400, 500000000);
  EXPECT_EQ(util::DumpJson(snapshot.ToStatusEvent()),
            R"({"taskId":"t1","status":"queued","kind":"rescrape_media","sourceMediaIds":[],"errorMessage":"",)"
            R"("submittedAt":"2023-11-15T10:00:00.5Z","startedAt":"","finishedAt":""})");
  snapshot.SourceMediaIDs = {3, 4};
  auto event = snapshot.ToStatusEvent();
  // Changes the snapshot after the event was made: the event holds its own copy of the ids and
  // must not see the 5.
  snapshot.SourceMediaIDs.push_back(5);
  EXPECT_EQ(event.SourceMediaIDs, (std::vector<uint64_t>{3, 4}));
}

TEST_F(LocalZoneUTC, ItemWithState) {
  MediaItem item;
  item.ID = 7;
  item.Title = "T";
  item.DurationSeconds = 1200;

  // With a blank state the duration of 1200 comes from the item itself, so a client can show a
  // length before anything was watched.
  auto without = NewMediaItemWithState(item, MediaUserState{});
  util::Json j = *without;
  EXPECT_EQ(util::DumpJson(j["state"]),
            R"({"progressSeconds":0,"durationSeconds":1200,"selectedSubtitleId":"","selectedAudioId":"",)"
            R"("lastWatchedAt":"","completedAt":"","favoriteAt":"","isFavorite":false,"isWatched":false})");
  EXPECT_EQ(j["id"], 7);
  EXPECT_EQ(j["title"], "T");
  // Previews and seasons are left out when empty, unlike the lists of the item itself.
  EXPECT_FALSE(j.contains("previewItems"));
  EXPECT_FALSE(j.contains("seasonItems"));

  MediaUserState state;
  state.ID = 1;
  state.ProgressSeconds = 30;
  state.SelectedAudioID = "embedded:1";
  state.LastWatchedAt = UTC(1700000000);
  // The completion time is what makes the item count as watched. The favourite time stays unset,
  // so that flag remains false.
  state.CompletedAt = UTC(1700000001, 250000000);
  auto with = NewMediaItemWithState(item, state);
  EXPECT_TRUE(with->State.IsWatched);
  EXPECT_FALSE(with->State.IsFavorite);
  EXPECT_EQ(with->State.FavoriteAt, "");
  EXPECT_EQ(with->State.CompletedAt, "2023-11-14T22:13:21.25Z");
  EXPECT_EQ(with->State.ProgressSeconds, 30);

  MediaItem season;
  season.ID = 9;
  season.SeasonNumber = 2;
  with->SeasonItems.push_back(NewMediaSeasonSummary(season));
  with->PreviewItems.push_back(without);
  util::Json full = *with;
  EXPECT_EQ(full["seasonItems"][0]["seasonNumber"], 2);
  // A count of 0 is written out here, not dropped as empty.
  EXPECT_EQ(full["seasonItems"][0]["localEpisodeCount"], 0);
  EXPECT_EQ(full["previewItems"][0]["id"], 7);
  std::vector<std::string> tail;
  for (const auto& [key, value] : full.items()) tail.push_back(key);
  // Checks only the last four keys: the state and the nested lists follow directly after the
  // item's own last field.
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{"subtitles", "state", "previewItems", "seasonItems"}));
}

// The text of every item shape is the canonical dump of what it parses
// to: commas and nesting hold, broken UTF-8 is replaced, control
// characters are escaped and integral doubles carry no ".0".
TEST_F(LocalZoneUTC, ItemWithStateTextIsCanonical) {
  MediaItem file;
  file.ID = 3;
  file.ItemType = "Movie";
  // The first two bad bytes are the start of a three-byte character that breaks off, and \xff
  // can't occur in UTF-8 at all. Each of the two places becomes a single replacement character,
  // the bytes \xef\xbf\xbd expected below.
  file.Title = "Bad \xe4\xbd tail \xff";
  file.Overview = "line\nnext\x01 \"q\" \\";
  file.Genres = {"Drama", "\xc0"};
  file.VoteAverage = 7.0;
  MediaCastInfo cast;
  cast.Name = "名字";
  cast.Popularity = 12.5;
  // The second entry is blank and must still hold its place in the list, as "{}".
  file.Casts = {cast, MediaCastInfo{}};
  file.VideoTracks = {NewEmbeddedVideoInfo(0, "", "h264", "", 1920, 1080, 1, 25.0, 8, "")};
  file.Subtitles = {NewExternalSubtitleInfo("/a.srt", "srt", "", "")};
  MediaUserState watched;
  watched.ID = 1;
  watched.CompletedAt = UTC(1700000000);

  MediaItem series;
  series.ItemType = "Series";
  series.TmdbID = "s1";
  auto with_seasons = NewMediaItemWithState(series, MediaUserState{});
  with_seasons->SeasonItems = {NewMediaSeasonSummary(file), NewMediaSeasonSummary(series)};
  MediaItem folder;
  folder.ItemType = "Directory";
  auto with_previews = NewMediaItemWithState(folder, MediaUserState{});
  with_previews->PreviewItems = {NewMediaItemWithState(file, watched), NewMediaItemWithState(series, {})};

  // Covers a blank item, a filled one with a state, and both nested lists, each with two elements
  // so that the commas between them are tested.
  const std::shared_ptr<MediaItemWithState> cases[] = {
      NewMediaItemWithState(MediaItem{}, {}), NewMediaItemWithState(file, watched), with_seasons, with_previews};
  for (const auto& item : cases) {
    std::string text = util::WriteJsonText(*item);
    auto parsed = util::ParseJson(text);
    ASSERT_TRUE(parsed) << text;
    // Parsing and dumping again must give the same bytes. A stray comma would fail the parse, and
    // a different escape or number form would fail this comparison.
    EXPECT_EQ(util::DumpJson(*parsed), text);
  }
  util::Json j = util::Json::parse(util::WriteJsonText(*cases[1]));
  EXPECT_EQ(j["title"], "Bad \xef\xbf\xbd tail \xef\xbf\xbd");
  EXPECT_EQ(j["genres"], util::Json::array({"Drama", "\xef\xbf\xbd"}));
  EXPECT_EQ(j["overview"], "line\nnext\x01 \"q\" \\");
  EXPECT_EQ(j["casts"], util::Json::parse(R"([{"name":"名字","popularity":12.5},{}])"));
  EXPECT_TRUE(j["state"]["isWatched"]);
  // These checks look at the raw text, because parsing hides whether 7.0 was written as "7" and
  // how the control character was escaped.
  std::string text = util::WriteJsonText(*cases[1]);
  EXPECT_NE(text.find(R"("voteAverage":7,)"), std::string::npos);
  EXPECT_NE(text.find(R"("frameRate":25,)"), std::string::npos);
  EXPECT_NE(text.find(R"(next\u0001 \"q\" \\")"), std::string::npos);
}

}  // namespace domain_test_cc
}  // namespace
}  // namespace media::domain
