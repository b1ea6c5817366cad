/*
 * Matches media rows by hand to films and seasons, using a store and a fake provider that answers
 * only for registered keys such as "movie:603" or "episode:100:1:2". A typical test builds rows
 * with the fixture's helpers, runs a match through op_, then reads the rows back from the store.
 * Matches take two routes: a direct call with ids, or a Check function that reads the rows and
 * builds a request for a later WithContext call. Failure tests look at the rows as well as the
 * error, since a match that fails must leave the catalogue as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "catalogue_writes_fixture.h"
#include "media/command/manual_scrape_target.h"
#include "media/command/match_changed.h"
#include "media/store/errors.h"

namespace media::testing {
namespace {
namespace manual_scrape_test_cc {

using command::ManualScrapeTVBinding;

class ManualScrapeTest : public CatalogueWritesTest {
 protected:
  // A row with the file facts of a probed file.
  domain::MediaItem WithFileFacts(domain::MediaItem item) {
    // The facts go onto the returned copy alone; the stored row gets them when the caller passes
    // that copy to UpdateMedia.
    item.DurationSeconds = 1500;
    item.FileSize = 4096;
    item.VideoTracks.push_back({.ID = "embedded:0", .Format = "h264", .Width = 1920, .Height = 1080});
    return item;
  }
  std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const auto& call : provider_->Calls()) names.push_back(call.what);
    return names;
  }
};

// Two plain videos in one folder have a folder row above them. Matching a.mp4 leaves b.mp4 as the
// single plain video, so the folder row must go and b.mp4 must end up without a parent.
TEST_F(ManualScrapeTest, FilmMatchOfAPlainVideoKeepsTheFileAndLeavesItsFolder) {
  auto videos = Videos({"/clips/a.mp4", "/clips/b.mp4"});
  auto video = videos[0];
  // 1500 seconds here against 8160 in the film's metadata: the values differ so that the later
  // check can tell which one the row kept.
  video.DurationSeconds = 1500;
  video.VideoTracks.push_back({.ID = "embedded:0", .Format = "h264"});
  ASSERT_OK(store().UpdateMedia(video));
  Favorite(video.ID);
  auto movie = MovieMeta("603", "The Matrix");
  movie.Movie->DurationSecond = 8160;
  provider_->SetID("movie:603", movie);

  // The padded id must be trimmed before the fetch as well as before the write, because the fake
  // knows the film only as "movie:603".
  ASSERT_OK_AND_ASSIGN(auto matched, op_->ManualScrapeMovie(video.ID, " 603 "));
  EXPECT_EQ(matched.ID, video.ID);
  EXPECT_EQ(matched.ItemType, "Movie");
  EXPECT_EQ(matched.TmdbID, "603");
  EXPECT_EQ(matched.Title, "The Matrix");
  auto row = Row(video.ID);
  EXPECT_EQ(row->ItemType, "Movie");
  EXPECT_EQ(row->TmdbID, "603");
  EXPECT_EQ(row->DurationSeconds, 1500);  // the file's, not TMDB's runtime
  EXPECT_EQ(row->VideoTracks.size(), 1u);
  EXPECT_EQ(row->ParentID, 0u);
  EXPECT_EQ(row->CreatedAt, video.CreatedAt);
  // The favourite was set before the match and has to survive it, which goes with the row keeping
  // its ID.
  EXPECT_TRUE(HasState(video.ID));
  EXPECT_FALSE(Folder("/clips"));  // one plain video left
  EXPECT_EQ(Row(videos[1].ID)->ParentID, 0u);
  ASSERT_EQ(provider_->Calls().size(), 1u);
  EXPECT_TRUE(Events().size() == 1 && Events()[0].type == "add");  // only the videos' creation
}

// Each refusal in the table, and the match to an id the row already has, must be decided from the
// store alone. The empty call list at the end covers them all at once.
TEST_F(ManualScrapeTest, FilmMatchChecksBeforeAnyRequest) {
  auto movie = Movie("603", "/m.mkv");
  auto folder = Videos({"/d/a.mp4", "/d/b.mp4"});
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto trashed = Movie("7", "/t.mkv");
  Trash({trashed.ID});
  struct Case {
    uint64_t id;
    // The error quotes the id as it was given, so the blank one ends its message with two spaces:
    // one from the message and one from the input.
    std::string tmdb_id;
    std::string error;
  } cases[] = {
      {movie.ID, "tt0133093", "invalid manual scrape target: invalid movie tmdb id: tt0133093"},
      {movie.ID, " ", "invalid manual scrape target: invalid movie tmdb id:  "},
      {Folder("/d")->ID, "1", "unsupported media item type for manual scrape: Directory"},
      {series.ID, "1", "unsupported media item type for manual scrape: Series"},
      {season.ID, "1", "unsupported media item type for manual scrape: Season"},
      {trashed.ID, "1", "record not found"},
      {999999999, "1", "record not found"},
  };
  for (const auto& c : cases) {
    auto got = op_->ManualScrapeMovie(c.id, c.tmdb_id);
    // Ends the test on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error().message(), c.error);
  }

  // The film already has 603, so the match succeeds without a fetch and hands back the row with
  // its old UpdatedAt.
  ASSERT_OK_AND_ASSIGN(auto same, op_->ManualScrapeMovie(movie.ID, "603"));
  EXPECT_EQ(same.UpdatedAt, movie.UpdatedAt);
  EXPECT_TRUE(provider_->Calls().empty());
}

TEST_F(ManualScrapeTest, AFailedFetchOrACancelledContextWritesNothing) {
  auto movie = Movie("1", "/m.mkv");
  // No "movie:404" was registered, so the fetch itself fails and the error names the missing key.
  auto failed = op_->ManualScrapeMovie(movie.ID, "404");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "fake tmdb has no movie:404");

  // With this film registered the fetch could succeed, which leaves the cancelled context as the
  // one reason for the next failure.
  provider_->SetID("movie:603", MovieMeta("603", "The Matrix"));
  auto cancelled = util::WithCancel(util::Context::Background());
  // Cancelled before the call starts, so the outcome doesn't depend on timing.
  cancelled.cancel();
  auto got = op_->ManualScrapeMovieWithContext(cancelled.ctx, movie.ID, "603");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(util::kErrCanceled));
  EXPECT_EQ(Row(movie.ID)->TmdbID, "1");
}

// The episode is the only one under its season, and that season the only one under its series.
// Once it turns into a film both parents are empty and must go in the same match.
TEST_F(ManualScrapeTest, FilmMatchOfAnEpisodeRemovesItsUnneededSeasonAndSeries) {
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto episode = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  provider_->SetID("movie:603", MovieMeta("603", "The Matrix"));
  ASSERT_OK(op_->ManualScrapeMovie(episode.ID, "603"));
  EXPECT_EQ(Row(episode.ID)->ItemType, "Movie");
  // A film has no series above it, so the link to series 100 must be cleared along with the change
  // of type.
  EXPECT_TRUE(Row(episode.ID)->TopTmdbID.empty());
  EXPECT_TRUE(Gone(season.ID));
  EXPECT_TRUE(Gone(series.ID));
}

TEST_F(ManualScrapeTest, SeasonMatchBindsFilesAndWritesSeriesAndSeason) {
  auto videos = Videos({"/show/a.mkv", "/show/b.mkv"});
  // One of the three files is already matched to a film, so the season match has to convert a
  // matched row as well as plain videos.
  auto movie = WithFileFacts(Movie("9", "/show/c.mkv"));
  // Without this write the file facts would exist only in the local copy and the checks on
  // duration and tracks below would fail.
  ASSERT_OK(store().UpdateMedia(movie));
  Favorite(movie.ID);
  provider_->SetID("series:100", SeriesMeta("100", "Show"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  for (int e : {1, 2, 3}) provider_->SetID("episode:100:1:" + std::to_string(e), EpisodeMeta("100", "s1", 1, e, "E"));

  // The order follows neither the episode numbers nor the order of creation. Rows must come back
  // in the order of the bindings, so rows[0] is the former film and has episode 3.
  std::vector<ManualScrapeTVBinding> bindings = {{movie.ID, 3}, {videos[1].ID, 1}, {videos[0].ID, 2}};
  ASSERT_OK_AND_ASSIGN(auto rows, op_->ManualScrapeTVSeason(" 100", 1, bindings));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(IDs(rows), (std::vector<uint64_t>{movie.ID, videos[1].ID, videos[0].ID}));
  for (const auto& row : rows) {
    EXPECT_EQ(row.ItemType, "Episode");
    EXPECT_EQ(row.TopTmdbID, "100");
    EXPECT_EQ(row.ParentTmdbID, "s1");
    EXPECT_EQ(row.ParentID, 0u);
  }
  EXPECT_EQ(rows[0].EpisodeNumber, 3);
  EXPECT_EQ(Row(movie.ID)->DurationSeconds, 1500);
  EXPECT_EQ(Row(movie.ID)->VideoTracks.size(), 1u);
  EXPECT_TRUE(HasState(movie.ID));
  // All the files of the folder are episodes now, so no plain video is left to keep its row.
  EXPECT_FALSE(Folder("/show"));
  // No series or season row was created by the test, so finding them here shows that the match
  // wrote them from the fetched metadata.
  ASSERT_OK_AND_ASSIGN(auto series,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "100", media::store::RowsSeen::kShown));
  ASSERT_TRUE(series);
  EXPECT_EQ(series->Title, "Show");
  ASSERT_OK_AND_ASSIGN(auto season,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Season", "s1", media::store::RowsSeen::kShown));
  ASSERT_TRUE(season);
  EXPECT_EQ(season->TopTmdbID, "100");

  // Once in place, nothing is fetched or written again.
  size_t calls = provider_->Calls().size();
  // Same bindings as before, so each row already has its place. The call must return the same ids
  // in the same order without asking the provider again.
  ASSERT_OK_AND_ASSIGN(auto again, op_->ManualScrapeTVSeason("100", 1, bindings));
  EXPECT_EQ(IDs(again), IDs(rows));
  EXPECT_EQ(provider_->Calls().size(), calls);
  EXPECT_EQ(Row(movie.ID)->UpdatedAt, again[0].UpdatedAt);
}

TEST_F(ManualScrapeTest, MovingTheOnlyEpisodeOfSeasonTwoRemovesThatSeason) {
  auto series = Series("100");
  auto s1 = Season("100", "s1", 1);
  auto s2 = Season("100", "s2", 2);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  // Season two holds this episode alone, while season one also has e1. Moving it therefore empties
  // season two but leaves season one and the series in use.
  auto moved = Episode("100", "s2", 2, 1, "/TV/e2.mkv");
  provider_->SetID("series:100", SeriesMeta("100", "Show"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  // Episode 2 is the only one registered, so a match that also fetched e1, which isn't among the
  // bindings, would fail here.
  provider_->SetID("episode:100:1:2", EpisodeMeta("100", "s1", 1, 2, "E2"));

  // The file was episode 1 of season two and becomes episode 2 of season one, where e1 already has
  // number 1.
  ASSERT_OK(op_->ManualScrapeTVSeason("100", 1, {{moved.ID, 2}}));
  EXPECT_TRUE(Gone(s2.ID));
  EXPECT_TRUE(Live(s1.ID));
  EXPECT_TRUE(Live(series.ID));
  EXPECT_TRUE(Live(e1.ID));
  EXPECT_EQ(Row(moved.ID)->SeasonNumber, 1);
  EXPECT_EQ(Row(moved.ID)->ParentTmdbID, "s1");
  EXPECT_EQ(Row(series.ID)->Title, "Show");  // rewritten from the fetch
}

// A season match is all or nothing: one bad binding or one failed fetch must leave the other
// bindings unwritten too.
TEST_F(ManualScrapeTest, SeasonMatchFailuresWriteNothing) {
  auto a = Movie("1", "/a.mkv");
  auto b = Movie("2", "/b.mkv");
  auto trashed = Movie("3", "/c.mkv");
  Trash({trashed.ID});
  provider_->SetID("series:100", SeriesMeta("100", "Show"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  provider_->SetID("episode:100:1:1", EpisodeMeta("100", "s1", 1, 1, "E1"));
  struct Case {
    std::string series;
    int season;
    // A media id may appear once and an episode number once. {a, 1}, {a, 2} breaks the first rule
    // and {a, 1}, {b, 1} the second.
    std::vector<ManualScrapeTVBinding> bindings;
    std::string error;
  } cases[] = {
      {"abc", 1, {{a.ID, 1}}, "invalid manual scrape target: invalid series tmdb id: abc"},
      {"100", 0, {{a.ID, 1}}, "invalid season number: 0"},
      {"100", 1, {{a.ID, 1}, {a.ID, 2}}, "duplicate manual scrape media: " + std::to_string(a.ID)},
      {"100", 1, {{a.ID, 1}, {b.ID, 1}}, "duplicate manual scrape episode: 1"},
      {"100", 1, {{a.ID, 1}, {trashed.ID, 2}}, "record not found"},
      {"100", 1, {{a.ID, 1}, {b.ID, 2}}, "fake tmdb has no episode:100:1:2"},
  };
  for (const auto& c : cases) {
    auto got = op_->ManualScrapeTVSeason(c.series, c.season, c.bindings);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error().message(), c.error);
  }
  // In the last case episode 1 could be fetched for a, but episode 2 for b could not. That a is
  // still a film shows that nothing was written for the half that worked.
  EXPECT_EQ(Row(a.ID)->ItemType, "Movie");
  ASSERT_OK_AND_ASSIGN(auto series,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "100", media::store::RowsSeen::kAll));
  EXPECT_FALSE(series);

  // A series fetch that fails inside the transaction rolls the rows back.
  provider_->SetID("series:100", util::Fail("tmdb down"));
  // Season 1 and episode 1 are still registered, so the series is the only fetch that can fail.
  auto got = op_->ManualScrapeTVSeason("100", 1, {{a.ID, 1}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "tmdb down");
  EXPECT_EQ(Row(a.ID)->ItemType, "Movie");
}

// A queued match is checked when it is submitted and runs later on the rows
// it read then: what happened to a row in between stands, and the match
// writes nothing over it.
TEST_F(ManualScrapeTest, ACheckedMatchWritesNothingOverARowChangedBeforeItRan) {
  provider_->SetID("movie:603", MovieMeta("603", "The Matrix"));
  provider_->SetID("movie:7", MovieMeta("7", "Seven"));
  provider_->SetID("series:100", SeriesMeta("100", "Show"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  provider_->SetID("episode:100:1:1", EpisodeMeta("100", "s1", 1, 1, "E1"));
  struct Case {
    std::string name;
    // Runs between check and match, once for the film row and once for the row meant to become an
    // episode.
    std::function<void(const domain::MediaItem&)> meanwhile;
    const util::ErrorId* error;
    std::string tmdb_id_after;  // of the row after the match ran; "" when trashed
  } cases[] = {
      {"matched by hand", [&](const domain::MediaItem& row) { ASSERT_OK(op_->ManualScrapeMovie(row.ID, "7")); },
       &command::kErrMediaMatchChangedMeanwhile, "7"},
      {"unmatched", [&](const domain::MediaItem& row) { ASSERT_OK(op_->UnmatchMedia(row.ID)); },
       &command::kErrMediaMatchChangedMeanwhile, ""},
      {"trashed", [&](const domain::MediaItem& row) { Trash({row.ID}); }, &store::kErrRecordNotFound, "1"},
  };
  auto st = store();
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New paths in each round, /film1.mkv and /episode1.mkv in the first, give each case rows that
    // the earlier cases haven't touched.
    auto film = Movie("1", "/film" + std::to_string(++file) + ".mkv");
    auto episode = Movie("1", "/episode" + std::to_string(file) + ".mkv");
    // Both checks must come before meanwhile: they capture the rows as they are now, and the
    // change made afterwards is what the run has to notice.
    ASSERT_OK_AND_ASSIGN(auto film_match, command::CheckManualScrapeMovie(st, user_, film.ID, "603"));
    ASSERT_OK_AND_ASSIGN(auto season_match, command::CheckManualScrapeTVSeason(st, user_, "100", 1, {{episode.ID, 1}}));
    c.meanwhile(film);
    c.meanwhile(episode);

    auto matched = op_->ManualScrapeMovieWithContext(util::Context::Background(), film_match);
    ASSERT_FALSE(matched);
    EXPECT_TRUE(matched.error().Is(*c.error)) << matched.error().message();
    auto bound = op_->ManualScrapeTVSeasonWithContext(util::Context::Background(), season_match);
    ASSERT_FALSE(bound);
    EXPECT_TRUE(bound.error().Is(*c.error)) << bound.error().message();
    // The row shows what happened in between: 7 after the other match, empty after unmatching, and
    // still 1 when trashed.
    for (uint64_t id : {film.ID, episode.ID}) {
      EXPECT_EQ(Row(id)->TmdbID, c.tmdb_id_after);
    }
  }
  ASSERT_OK_AND_ASSIGN(auto series,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "100", media::store::RowsSeen::kAll));
  EXPECT_FALSE(series) << "a season match that wrote no episode writes no series";
}

// Six matches run at once on different films and episodes but need the same series and season, so
// they compete to create those two rows.
TEST_F(ManualScrapeTest, ConcurrentSeasonMatchesShareOneSeriesAndSeasonRow) {
  provider_->SetID("series:100", SeriesMeta("100", "Show"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  std::vector<domain::MediaItem> films;
  for (int e = 1; e <= 6; ++e) {
    films.push_back(Movie(std::to_string(e), "/f" + std::to_string(e) + ".mkv"));
    provider_->SetID("episode:100:1:" + std::to_string(e), EpisodeMeta("100", "s1", 1, e, "E"));
  }
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes its own element and no lock is needed.
  std::vector<util::Status> results(films.size());
  for (size_t i = 0; i < films.size(); ++i) {
    threads.emplace_back([&, i] {
      // The index counts from 0 and episodes from 1, so films[0] becomes episode 1 and films[5]
      // episode 6.
      auto got = op_->ManualScrapeTVSeason("100", 1, {{films[i].ID, static_cast<int>(i) + 1}});
      results[i] = got ? util::Ok() : util::Status(util::Fail(got.error()));
    });
  }
  // All threads are joined before the first ASSERT. An early return with a joinable thread would
  // end the process, and the results may be read only once their writers are done.
  for (auto& t : threads) t.join();
  for (const auto& r : results) ASSERT_TRUE(r) << r.error().message();
  // The six films turn into episodes in place, so they add no rows. A series created twice would
  // make the count 9.
  ASSERT_OK_AND_ASSIGN(int64_t rows, store().CountAllMediaItems(user_));
  EXPECT_EQ(rows, 6 + 2);  // the episodes, one series and one season
}

}  // namespace manual_scrape_test_cc
}  // namespace
}  // namespace media::testing
