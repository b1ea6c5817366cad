#include "media/command/tv_canonical.h"

#include <gtest/gtest.h>

#include "catalogue_writes_fixture.h"
#include "media/command/tv_ancestors.h"

namespace media::testing {
namespace {
namespace tv_canonical_test_cc {

class TVCanonicalTest : public CatalogueWritesTest {
 protected:
  command::TVCanonicalRows Rows() const { return command::TVCanonicalRows(op_->MetaProcessor, user_); }
  // Writes a row fetched now in a transaction of its own.
  util::Status Write(util::Result<domain::MediaItem> fetched, bool include_deleted) {
    if (!fetched) return util::Fail(fetched.error());
    return store().WithTx([&](store::Store& tx) { return Rows().Write(tx, *fetched, include_deleted); });
  }
  int64_t Count() {
    auto n = store().CountAllMediaItems(user_);
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }
};

TEST_F(TVCanonicalTest, ExistingRowsOnlyModeCreatesNothing) {
  provider_->SetID("series:100", SeriesMeta("100", "Fresh"));
  provider_->SetID("season:100:1", SeasonMeta("100", "s1", 1));
  ASSERT_OK(Write(Rows().FetchSeries(util::Context::Background(), "100"), true));
  ASSERT_OK(Write(Rows().FetchSeason(util::Context::Background(), "100", "", 1), true));
  EXPECT_EQ(Count(), 0);
}

TEST_F(TVCanonicalTest, TrashedRowIsRewrittenInTheTrashOrPassedBy) {
  auto series = Series("100");
  Favorite(series.ID);
  Trash({series.ID});
  provider_->SetID("series:100", SeriesMeta("100", "Fresh"));

  ASSERT_OK(Write(Rows().FetchSeries(util::Context::Background(), "100"), true));
  auto row = Row(series.ID);
  EXPECT_EQ(row->Title, "Fresh");
  EXPECT_TRUE(row->DeletedAt);
  EXPECT_EQ(row->CreatedAt, series.CreatedAt);
  EXPECT_TRUE(HasState(series.ID));
  EXPECT_EQ(Count(), 1);

  ASSERT_OK(Write(Rows().FetchSeries(util::Context::Background(), "100"), false));
  EXPECT_EQ(Count(), 2);
  ASSERT_OK_AND_ASSIGN(auto live, store().FindMediaItemByTypeAndTmdbID(user_, "Series", "100", false));
  ASSERT_TRUE(live);
  EXPECT_NE(live->ID, series.ID);
  EXPECT_EQ(live->Title, "Fresh");
}

TEST_F(TVCanonicalTest, VirtualSeasonsAreNeverFetched) {
  ASSERT_OK(Write(Rows().FetchSeason(util::Context::Background(), "100", "virtual:100:special", -2), false));
  ASSERT_OK(Write(Rows().FetchSeason(util::Context::Background(), "100", "virtual:100:unknown", -1), false));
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

TEST_F(TVCanonicalTest, RefusedArgumentsAndFailedFetchesWriteNothing) {
  domain::MediaItem no_series = Item(domain::kMediaItemTypeEpisode, "e");
  no_series.ParentTmdbID = "s1";
  domain::MediaItem no_season = Item(domain::kMediaItemTypeEpisode, "e");
  no_season.TopTmdbID = "100";
  auto cancelled = util::WithCancel(util::Context::Background());
  cancelled.cancel();
  const auto bg = util::Context::Background();
  auto status_of = [](const auto& fetched) -> util::Status {
    return fetched ? util::Ok() : util::Fail(fetched.error());
  };
  struct Case {
    std::function<util::Status(const command::TVCanonicalRows&)> fetch;
    std::string error;
  } cases[] = {
      {[&](const auto& rows) { return status_of(rows.FetchSeries(bg, "")); }, "series tmdb id is empty"},
      {[&](const auto& rows) { return status_of(rows.FetchSeason(bg, "", "s1", 1)); }, "series tmdb id is empty"},
      {[&](const auto& rows) { return status_of(rows.FetchSeason(bg, "100", "", -2)); }, "season tmdb id is empty"},
      {[&](const auto& rows) { return status_of(rows.FetchForEpisode(bg, no_series)); },
       "episode top tmdb id is empty"},
      {[&](const auto& rows) { return status_of(rows.FetchForEpisode(bg, no_season)); },
       "episode parent tmdb id is empty"},
      {[&](const auto& rows) { return status_of(rows.FetchSeries(cancelled.ctx, "100")); }, "context canceled"},
  };
  for (const auto& c : cases) {
    auto status = c.fetch(Rows());
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
  }
  EXPECT_TRUE(provider_->Calls().empty());
  provider_->SetID("series:100", util::Fail("tmdb down"));
  auto failed = Write(Rows().FetchSeries(bg, "100"), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "tmdb down");
  EXPECT_EQ(Count(), 0);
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
