/*
 * Runs MediaMetaProcessor against real files below a temporary home, with a fake prober and a fake
 * metadata provider that record what they are asked. Process opens the file below the user's home,
 * takes size and time from it when the item has no size, probes it, and then asks the provider for
 * metadata. The by-id methods skip the file and fill an item from a TMDB id. Most checks compare
 * the recorded calls with the item afterwards, so they cover both the order of steps and what a
 * failure leaves behind.
 */
#include "command_fixture.h"
#include "media/command/errors.h"
#include "media/domain/media_item_type.h"
#include "settings/store/store.h"

namespace media::testing {
namespace {
namespace meta_processor_test_cc {

using domain::MediaItem;

class MetaProcessorTest : public OperatorTest {
 protected:
  // UserID and ItemType stay unset so that Process has to fill them. A size of 0 stands for
  // unknown and makes Process stat the file.
  MediaItem FileItem(const std::string& path, int64_t size = 0) const {
    MediaItem item;
    item.Path = path;
    item.FileSize = size;
    return item;
  }
  const command::MediaMetaProcessor& processor() const { return op_->MetaProcessor; }
};

TEST_F(MetaProcessorTest, PathWithOrWithoutLeadingSlashNamesOneFile) {
  const std::string full = Touch("films/a.mkv");
  for (const std::string path : {"/films/a.mkv", "films/a.mkv"}) {
    MediaItem item = FileItem(path);
    ASSERT_OK(processor().Process(item));
    EXPECT_EQ(item.UserID, user_) << "an item without owner gets the processor's user";
    EXPECT_EQ(item.ItemType, "Video");
  }
  // One probe per spelling, both with the same absolute path: the leading slash makes no
  // difference to the file that is opened.
  EXPECT_EQ(prober_->Probed(), (std::vector<std::string>{full, full}));
  for (const auto& call : provider_->Calls()) {
    EXPECT_EQ(call.what, "file:" + full);
    EXPECT_EQ(call.parse_path, "films/a.mkv") << "the provider parses the home-relative path";
  }
}

TEST_F(MetaProcessorTest, KnownSizeSkipsTheStat) {
  Touch("a.mkv");
  MediaItem sized = FileItem("/a.mkv", 4096);
  ASSERT_OK(processor().Process(sized));
  EXPECT_EQ(sized.FileSize, 4096);
  EXPECT_FALSE(sized.FileModTime);
  MediaItem unsized = FileItem("/a.mkv");
  // Size 0 triggers the stat, which fills size and modification time together; with 4096 given
  // above, the time stayed unset because no stat took place.
  ASSERT_OK(processor().Process(unsized));
  EXPECT_EQ(unsized.FileSize, 10);
  EXPECT_TRUE(unsized.FileModTime);
}

// The file is opened before anything else: one that is gone, or that leads
// out of the home, is never handed to the prober, whatever the item knows.
TEST_F(MetaProcessorTest, AFileThatCannotBeOpenedBelowTheHomeIsNeverProbed) {
  std::string outside = tmp_.Write("elsewhere/film.mkv", "0123456789");
  std::filesystem::create_symlink(outside, Home() + "/link.mkv");
  struct Case {
    const char* path;
    int64_t size;
    const char* error;
  };
  // Each path is tried with a known and an unknown size. With 4096 no stat runs, so only the open
  // can catch the missing file or the link; both sizes must give the same error.
  const Case cases[] = {
      {"/gone.mkv", 4096, "open /gone.mkv: No such file or directory"},
      {"/gone.mkv", 0, "open /gone.mkv: No such file or directory"},
      {"/link.mkv", 4096, "path is outside the user's home: /link.mkv"},
      {"/link.mkv", 0, "path is outside the user's home: /link.mkv"},
  };
  for (const Case& c : cases) {
    MediaItem item = FileItem(c.path, c.size);
    auto processed = processor().Process(item);
    ASSERT_FALSE(processed) << c.path;
    EXPECT_EQ(processed.error().message(), c.error);
  }
  EXPECT_TRUE(prober_->Probed().empty());
  EXPECT_TRUE(provider_->Calls().empty());
}

TEST_F(MetaProcessorTest, UnplayableFileFailsWithItsReasonAndFetchesNothing) {
  const std::string full = Touch("broken.mkv");
  // The blanks and the newline around the reason are there to show that it is trimmed before it
  // goes into the error text.
  prober_->Set(full, mediaprobe::model::MediaInfo{.CanPlay = false, .Reason = "  no video stream \n"});
  MediaItem item = FileItem("/broken.mkv");
  auto processed = processor().Process(item);
  ASSERT_FALSE(processed);
  EXPECT_TRUE(processed.error().Is(command::kErrMediaFileNotPlayable));
  // Users see the text: it names the home-relative path alone.
  EXPECT_EQ(processed.error().message(), "media file is not playable: path=/broken.mkv reason=no video stream");
  EXPECT_TRUE(provider_->Calls().empty());
  EXPECT_TRUE(item.VideoTracks.empty());
}

// Every call also runs as the user, a file's processing in a pass as well:
// its TMDB requests take the user's turn.
TEST_F(MetaProcessorTest, EveryProviderCallCarriesTheUsersLanguageUnlessTheCallerGivesOne) {
  auto settings = std::make_shared<settings::store::Store>(pool_);
  ASSERT_TRUE(settings->UpdateTMDBLanguage(user_, "en-US"));
  auto op = NewOperator(user_, settings);
  // ProcessMovieByTmdbID fails without metadata for its id, so 550 needs an answer here.
  provider_->SetID("movie:550", MovieMeta("550", "Fight Club"));
  Touch("a.mkv");
  const auto& p = op->MetaProcessor;
  auto ctx = util::Context::Background();

  MediaItem file = FileItem("/a.mkv");
  ASSERT_OK(p.Process(file));
  MediaItem film;
  ASSERT_OK(p.ProcessMovieByTmdbID(ctx, film, "550"));
  ASSERT_TRUE(p.SearchMovieCandidates(ctx, "fight", 0));
  ASSERT_TRUE(p.SearchTVCandidates(ctx, "thrones", 0));
  ASSERT_TRUE(p.ListTVSeasons(ctx, "1399"));
  ASSERT_TRUE(p.ListTVSeasonEpisodes(ctx, "1399", 1));
  ASSERT_TRUE(p.SearchMovieCandidates(ctx, "own", 0, {mediameta::tmdb::WithLanguage("ja-JP")}));

  auto calls = provider_->Calls();
  ASSERT_EQ(calls.size(), 7u);
  // The loop stops one short of the end: of the seven calls, 0 to 5 carry the stored en-US, while
  // the last gave its own language and is checked separately below. The user must be on all seven.
  for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].language, "en-US") << calls[i].what;
  for (const auto& call : calls) EXPECT_EQ(call.user, user_) << call.what;
  EXPECT_EQ(calls.back().language, "ja-JP");
  EXPECT_EQ(film.UserID, user_);
}

TEST_F(MetaProcessorTest, ByIdFillingEmptiesTracksEvenWhenTheFetchFails) {
  MediaItem item;
  item.ItemType = domain::kMediaItemTypeVideo;
  item.VideoTracks.push_back({.ID = "embedded:0"});
  item.Subtitles.push_back({.ID = "external:/a.srt"});
  item.Casts.push_back({.TmdbID = "1"});
  // No metadata is registered for id 404, so the fetch fails. The lists must be empty all the
  // same, which means they are cleared without waiting for a result, and a caller can't count on
  // the item being untouched after an error.
  auto failed = processor().ProcessTVSeriesByTmdbID(util::Context::Background(), item, "404");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(item.VideoTracks.empty());
  EXPECT_TRUE(item.Subtitles.empty());
  EXPECT_TRUE(item.Casts.empty());
}

TEST_F(MetaProcessorTest, ByIdResultOfTheWrongKindIsRefused) {
  // The keys say movie and series, but the metadata stored under them is of the other kind. The
  // lookup succeeds, and the refusal comes from the missing movie or TV part of the result.
  provider_->SetID("movie:1", SeriesMeta("1", "not a film"));
  provider_->SetID("series:2", MovieMeta("2", "not a series"));
  MediaItem item;
  auto ctx = util::Context::Background();
  auto movie = processor().ProcessMovieByTmdbID(ctx, item, "1");
  ASSERT_FALSE(movie);
  EXPECT_EQ(movie.error().message(), "movie metadata is nil");
  auto series = processor().ProcessTVSeriesByTmdbID(ctx, item, "2");
  ASSERT_FALSE(series);
  EXPECT_EQ(series.error().message(), "tv metadata is nil");
}

TEST_F(MetaProcessorTest, MatchedFileTakesTypeCastAndIds) {
  auto meta = EpisodeMeta("1399", "3624", 1, 2, "The Kingsroad");
  // Of these three people only Peter may reach the item's Casts: the second has no TMDB id and the
  // third belongs to the crew.
  meta.TV->Credits.Cast.push_back({{.TMDBID = "22970", .Name = "Peter"}, "Tyrion", 0});
  meta.TV->Credits.Cast.push_back({{.TMDBID = "", .Name = "nobody"}, "", 1});
  meta.TV->Credits.Crew.push_back({{.TMDBID = "9", .Name = "crew"}, "Directing", "Director"});
  provider_->SetFile("S01E02.mkv", meta);
  Touch("tv/S01E02.mkv");
  MediaItem item = FileItem("/tv/S01E02.mkv");
  ASSERT_OK(processor().Process(item));
  EXPECT_EQ(item.ItemType, "Episode");
  // An episode's id is built from the id 3624 and the episode number 2, giving 3624-e2.
  EXPECT_EQ(item.TmdbID, "3624-e2");
  EXPECT_EQ(item.EpisodeNumber, 2);
  ASSERT_EQ(item.Casts.size(), 1u);
  EXPECT_EQ(item.Casts[0].Name, "Peter");
  EXPECT_EQ(item.Casts[0].Character, "Tyrion");
  ASSERT_EQ(item.VideoTracks.size(), 1u);
  EXPECT_EQ(item.VideoTracks[0].ID, "embedded:0");
  ASSERT_EQ(item.AudioTracks.size(), 1u);
  EXPECT_EQ(item.AudioTracks[0].Language, "en");
}

}  // namespace meta_processor_test_cc
}  // namespace
}  // namespace media::testing
