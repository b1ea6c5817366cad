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
  util::Status Write(util::Result<domain::MediaItem> fetched) {
    if (!fetched) return util::Fail(fetched.error());
    return store().WithTx([&](store::Store& tx) { return Rows().Write(tx, *fetched); });
  }
  int64_t Count() {
    auto n = store().CountAllMediaItems(user_);
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }
  // Holds the row as a scan does for a file found gone.
  void Hold(uint64_t id) {
    ASSERT_TRUE(pool_->Exec("UPDATE media_items SET gone_at = now() WHERE user_id = $1 AND id = $2",
                            {user_, std::to_string(id)}));
  }
  // Where the row is: "shown", "held" or "trashed".
  std::string Sight(const domain::MediaItem& row) {
    if (row.DeletedAt) return "trashed";
    return row.GoneAt ? "held" : "shown";
  }
};

// A series or season row is written wherever it is, a shown one first, and
// follows the episodes below it as they stand: it is shown again with a
// shown episode, stays held or trashed with held or trashed ones, and is
// made only for an episode out of the trash; never a second row of its key.
TEST_F(TVCanonicalTest, ARowIsWrittenWhereverItIsAndFollowsTheEpisodesBelowIt) {
  struct Case {
    std::string type;     // of the row written
    std::string row;      // where its stored row is: "", "shown", "held" or "trashed"
    std::string episode;  // where the one episode below it is, "" for none
    std::string after;    // where the key's row is then, "" for none
  } cases[] = {
      {"Series", "", "", ""},
      {"Series", "", "trashed", ""},
      {"Season", "", "trashed", ""},
      {"Series", "", "shown", "shown"},
      {"Season", "", "held", "shown"},
      {"Series", "trashed", "trashed", "trashed"},
      {"Series", "trashed", "shown", "shown"},
      {"Season", "trashed", "shown", "shown"},
      {"Series", "held", "held", "held"},
      {"Series", "held", "shown", "shown"},
      {"Season", "held", "shown", "shown"},
      {"Season", "held", "trashed", "held"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = c.type + " " + c.row + " above " + c.episode;
    SCOPED_TRACE(name);
    const std::string series_id = std::to_string(100 + ++n);
    const std::string season_id = series_id + "-s1";
    const bool season = c.type == "Season";
    const std::string key = season ? season_id : series_id;
    std::optional<domain::MediaItem> stored;
    if (!c.row.empty()) stored = season ? Season(series_id, season_id, 1) : Series(series_id);
    if (stored) Favorite(stored->ID);
    std::optional<domain::MediaItem> episode;
    if (!c.episode.empty()) episode = Episode(series_id, season_id, 1, 1, "/tv" + series_id + "/e1.mkv");
    if (c.row == "held") Hold(stored->ID);
    if (c.row == "trashed") Trash({stored->ID});
    if (c.episode == "held") Hold(episode->ID);
    if (c.episode == "trashed") Trash({episode->ID});
    const int64_t before = Count();
    provider_->SetID("series:" + series_id, SeriesMeta(series_id, "Fresh"));
    provider_->SetID("season:" + series_id + ":1", SeasonMeta(series_id, season_id, 1));

    ASSERT_OK(Write(season ? Rows().FetchSeason(util::Context::Background(), series_id, "", 1)
                           : Rows().FetchSeries(util::Context::Background(), series_id)));
    ASSERT_OK_AND_ASSIGN(auto now, store().FindMediaItemByTypeAndTmdbID(user_, c.type, key, store::RowsSeen::kAll));
    EXPECT_EQ(Count(), before + (!stored && now ? 1 : 0));
    if (c.after.empty()) {
      EXPECT_FALSE(now);
      continue;
    }
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Title, season ? "Season 1" : "Fresh");
    EXPECT_EQ(Sight(*now), c.after);
    if (!stored) continue;
    EXPECT_EQ(now->ID, stored->ID);
    EXPECT_EQ(now->CreatedAt, stored->CreatedAt);
    EXPECT_TRUE(HasState(stored->ID));
  }
}

// Of two rows of a key, an older one trashed, the shown one is written and
// the trashed one left as it is.
TEST_F(TVCanonicalTest, AShownRowIsWrittenBeforeATrashedOneOfItsKey) {
  auto trashed = Series("100");
  Trash({trashed.ID});
  auto shown = Series("100");
  Episode("100", "s1", 1, 1, "/tv/e1.mkv");
  provider_->SetID("series:100", SeriesMeta("100", "Fresh"));
  ASSERT_OK(Write(Rows().FetchSeries(util::Context::Background(), "100")));
  EXPECT_EQ(Row(shown.ID)->Title, "Fresh");
  EXPECT_EQ(Row(trashed.ID)->Title, trashed.Title);
  EXPECT_TRUE(Trashed(trashed.ID));
  EXPECT_EQ(Count(), 3);
}

TEST_F(TVCanonicalTest, VirtualSeasonsAreNeverFetched) {
  Episode("100", "virtual:100:special", -2, 1, "/tv/sp1.mkv");
  Episode("100", "virtual:100:unknown", -1, 1, "/tv/x1.mkv");
  ASSERT_OK(Write(Rows().FetchSeason(util::Context::Background(), "100", "virtual:100:special", -2)));
  ASSERT_OK(Write(Rows().FetchSeason(util::Context::Background(), "100", "virtual:100:unknown", -1)));
  EXPECT_TRUE(provider_->Calls().empty());
  ASSERT_OK_AND_ASSIGN(auto specials, store().FindMediaItemByTypeAndTmdbID(user_, "Season", "virtual:100:special",
                                                                           media::store::RowsSeen::kShown));
  ASSERT_TRUE(specials);
  EXPECT_EQ(specials->Title, "特别篇");
  EXPECT_EQ(specials->ParentTmdbID, "100");
  EXPECT_EQ(specials->TopTmdbID, "100");
  ASSERT_OK_AND_ASSIGN(auto unknown, store().FindMediaItemByTypeAndTmdbID(user_, "Season", "virtual:100:unknown",
                                                                          media::store::RowsSeen::kShown));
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
  auto failed = Write(Rows().FetchSeries(bg, "100"));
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
