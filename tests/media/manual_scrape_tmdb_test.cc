/*
 * Runs manual film and season matches through the real metadata provider, which talks to a fake
 * TMDB held by the fixture. SetUp replaces the operator of the base fixture with one built around
 * that provider, and the tests then check the stored rows and the requests the fake received.
 */
#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "mediameta/scraper/provider_env.h"

namespace media::testing {
namespace {
namespace manual_scrape_tmdb_test_cc {

// Manual matches through the real metadata provider against the fake TMDB.
class ManualScrapeTMDBTest : public CatalogueWritesTest {
 protected:
  void SetUp() override {
    // The base must run first, since it is relied on for the user, pool and prober that the new
    // operator is built from.
    CatalogueWritesTest::SetUp();
    ASSERT_TRUE(env_.provider);
    op_ = std::make_shared<command::MediaOperator>(command::MediaOperator{
        .UserID = user_,
        .Store = std::make_shared<store::Store>(pool_),
        .MetaProcessor = command::NewMediaMetaProcessorWithProvidersAndSettingsStore(
            user_, command::NewMetaProviderOf(env_.provider), prober_, nullptr),
        .EventPublisher = event::NewMediaItemEventPublisher(user_),
    });
  }
  mediameta::ProviderEnv env_;
};

TEST_F(ManualScrapeTMDBTest, FilmFetchedAgainEachTime) {
  auto videos = Videos({"/in/a.mkv", "/in/b.mkv"});
  // Gives each file a duration of its own, so that a film's runtime written over it would show.
  for (auto& v : videos) {
    v.DurationSeconds = 60;
    ASSERT_OK(store().UpdateMedia(v));
  }
  ASSERT_OK_AND_ASSIGN(auto film, op_->ManualScrapeMovie(videos[0].ID, "550"));
  EXPECT_EQ(film.Title, "Fight Club");
  EXPECT_EQ(film.TmdbID, "550");
  EXPECT_EQ(film.ProductionYear, 1999);
  EXPECT_EQ(Row(film.ID)->DurationSeconds, 60);  // not TMDB's 139 minutes
  ASSERT_OK(op_->ManualScrapeMovie(videos[1].ID, "550"));
  EXPECT_EQ(env_.fake.Requests("/movie/550").size(), 2u);  // the response cache is bypassed

  // The fake has no such film, so the match fails and the second video keeps the 550 it was given
  // just before.
  auto missing = op_->ManualScrapeMovie(videos[1].ID, "999999");
  EXPECT_FALSE(missing);
  EXPECT_EQ(Row(videos[1].ID)->TmdbID, "550");
}

TEST_F(ManualScrapeTMDBTest, SeasonMatchWritesTheShowFromTMDB) {
  auto video = Videos({"/got/kingsroad.mkv"}).front();
  // One file is bound to episode 2, yet the series and season rows above it have to be written as
  // well.
  ASSERT_OK_AND_ASSIGN(auto rows, op_->ManualScrapeTVSeason("1399", 1, {{video.ID, 2}}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ItemType, "Episode");
  EXPECT_EQ(rows[0].Title, "The Kingsroad");
  EXPECT_EQ(rows[0].TopTmdbID, "1399");
  ASSERT_OK_AND_ASSIGN(auto series,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Series", "1399", media::store::RowsSeen::kShown));
  ASSERT_TRUE(series);
  EXPECT_EQ(series->Title, "Game of Thrones");
  // Looked up by the id the episode itself carries, which checks the link between the two rows
  // without spelling out the season's id.
  ASSERT_OK_AND_ASSIGN(auto season, store().FindMediaItemByTypeAndTmdbID(user_, "Season", rows[0].ParentTmdbID,
                                                                         media::store::RowsSeen::kShown));
  ASSERT_TRUE(season);
  EXPECT_EQ(season->SeasonNumber, 1);
  EXPECT_EQ(season->TopTmdbID, "1399");
}

}  // namespace manual_scrape_tmdb_test_cc
}  // namespace
}  // namespace media::testing
