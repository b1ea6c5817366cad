#include "media/command/tv_canonical.h"

#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "media/command/tv_ancestors.h"

namespace media::testing {
namespace {
namespace tv_canonical_test_cc {

class TVCanonicalTest : public CatalogueWritesTest {
 protected:
  util::Status InTx(const std::function<util::Status(const command::TVCanonicalRows&, store::Store&)>& fn) {
    command::TVCanonicalRows rows(op_->MetaProcessor, user_);
    return store().WithTx([&](store::Store& tx) { return fn(rows, tx); });
  }
  int64_t Count() {
    auto n = store().CountAllMediaItems(user_);
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }
};

TEST_F(TVCanonicalTest, ExistingRowsOnlyModeCreatesNothing) {
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  ASSERT_OK(InTx([](auto& rows, auto& tx) { return rows.UpsertSeries(util::Context::Background(), tx, "100", true); }));
  EXPECT_TRUE(provider_->Calls().empty());
  ASSERT_OK(InTx(
      [](auto& rows, auto& tx) { return rows.UpsertSeason(util::Context::Background(), tx, "100", "", 1, true); }));
  ASSERT_EQ(provider_->Calls().size(), 1u);  // the season's id comes only from the fetch
  EXPECT_EQ(Count(), 0);
}

TEST_F(TVCanonicalTest, TrashedRowIsRewrittenInTheTrashOrPassedBy) {
  auto series = Series("100");
  Favorite(series.ID);
  Trash({series.ID});
  provider_->SetID("series:100", SeriesMeta("100", "Fresh"));

  ASSERT_OK(InTx([](auto& rows, auto& tx) { return rows.UpsertSeries(util::Context::Background(), tx, "100", true); }));
  auto row = Row(series.ID);
  EXPECT_EQ(row->Title, "Fresh");
  EXPECT_TRUE(row->DeletedAt);
  EXPECT_EQ(row->CreatedAt, series.CreatedAt);
  EXPECT_TRUE(HasState(series.ID));
  EXPECT_EQ(Count(), 1);

  ASSERT_OK(
      InTx([](auto& rows, auto& tx) { return rows.UpsertSeries(util::Context::Background(), tx, "100", false); }));
  EXPECT_EQ(Count(), 2);
  ASSERT_OK_AND_ASSIGN(auto live, store().FindMediaItemByTypeAndTmdbID(user_, "Series", "100", false));
  ASSERT_TRUE(live);
  EXPECT_NE(live->ID, series.ID);
  EXPECT_EQ(live->Title, "Fresh");
}

TEST_F(TVCanonicalTest, VirtualSeasonsAreNeverFetched) {
  ASSERT_OK(InTx([](auto& rows, auto& tx) {
    return rows.UpsertSeason(util::Context::Background(), tx, "100", "virtual:100:special", -2, false);
  }));
  ASSERT_OK(InTx([](auto& rows, auto& tx) {
    return rows.UpsertSeason(util::Context::Background(), tx, "100", "virtual:100:unknown", -1, false);
  }));
  EXPECT_TRUE(provider_->Calls().empty());
  ASSERT_OK_AND_ASSIGN(auto specials,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Season", "virtual:100:special", false));
  ASSERT_TRUE(specials);
  EXPECT_EQ(specials->Title, "特别篇");
  EXPECT_EQ(specials->ParentTmdbID, "100");
  EXPECT_EQ(specials->TopTmdbID, "100");
  ASSERT_OK_AND_ASSIGN(auto unknown,
                       store().FindMediaItemByTypeAndTmdbID(user_, "Season", "virtual:100:unknown", false));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->Title, "未知季度");
}

TEST_F(TVCanonicalTest, RefusedArguments) {
  domain::MediaItem no_series = Item(domain::kMediaItemTypeEpisode, "e");
  no_series.ParentTmdbID = "s1";
  domain::MediaItem no_season = Item(domain::kMediaItemTypeEpisode, "e");
  no_season.TopTmdbID = "100";
  auto cancelled = util::WithCancel(util::Context::Background());
  cancelled.cancel();
  struct Case {
    std::function<util::Status(const command::TVCanonicalRows&, store::Store&)> call;
    std::string error;
  } cases[] = {
      {[](auto& rows, auto& tx) { return rows.UpsertSeries(util::Context::Background(), tx, "", false); },
       "series tmdb id is empty"},
      {[](auto& rows, auto& tx) { return rows.UpsertSeason(util::Context::Background(), tx, "", "s1", 1, false); },
       "series tmdb id is empty"},
      {[](auto& rows, auto& tx) { return rows.UpsertSeason(util::Context::Background(), tx, "100", "", -2, false); },
       "season tmdb id is empty"},
      {[&](auto& rows, auto& tx) { return rows.EnsureForEpisode(util::Context::Background(), tx, no_series); },
       "episode top tmdb id is empty"},
      {[&](auto& rows, auto& tx) { return rows.EnsureForEpisode(util::Context::Background(), tx, no_season); },
       "episode parent tmdb id is empty"},
      {[&](auto& rows, auto& tx) { return rows.UpsertSeries(cancelled.ctx, tx, "100", false); }, "context canceled"},
  };
  for (const auto& c : cases) {
    auto status = InTx(c.call);
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
  }
  EXPECT_TRUE(provider_->Calls().empty());
  EXPECT_EQ(Count(), 0);
}

TEST_F(TVCanonicalTest, AFailedFetchRollsTheCallersTransactionBack) {
  auto movie = Movie("1", "/m.mkv");
  provider_->SetID("series:100", util::Fail("tmdb down"));
  command::TVCanonicalRows rows(op_->MetaProcessor, user_);
  auto status = store().WithTx([&](store::Store& tx) -> util::Status {
    if (auto deleted = tx.DeleteMediaByIDs(user_, {movie.ID}); !deleted) return deleted;
    return rows.UpsertSeries(util::Context::Background(), tx, "100", false);
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "tmdb down");
  EXPECT_TRUE(Live(movie.ID));
}

TEST_F(TVCanonicalTest, AnEpisodeWithoutSeasonIDRemovesNoAncestor) {
  auto series = Series("100");
  auto episode = Item(domain::kMediaItemTypeEpisode, "e", "/e.mkv");
  episode.TopTmdbID = "100";
  episode = Insert(episode);
  ASSERT_OK(op_->DeleteEpisodeAncestorsIfNeeded(episode, {episode.ID}));
  EXPECT_TRUE(Live(series.ID));
}

}  // namespace tv_canonical_test_cc
}  // namespace
}  // namespace media::testing
