/*
 * Checks the store queries that move between series, seasons and episodes. The rows are tied
 * together by TMDB ids, not row ids: ParentTmdbID names the row directly above and TopTmdbID the
 * series. SetUp builds one small tree for each test and trashes one episode, so a query that
 * wrongly counts or lists trashed rows gives a number one too high. The tests then compare order,
 * paging, counts, descendants and ancestors, with and without the trash.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/season_summary.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::store {
namespace {
namespace tv_hierarchy_test_cc {

using domain::MediaItem;
using testing::CatalogueTest;

// A series 1 with seasons 2, 1, 0, -1 and -2 (inserted in this order) and two
// episodes of season 1 plus one trashed episode.
class TVHierarchyTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    MediaItem s = Item(domain::kMediaItemTypeSeries, "S");
    // The series carries its own id as TopTmdbID, so a query by that column finds the series as
    // well and has to leave it out when it looks for children.
    s.TmdbID = s.TopTmdbID = "1";
    std::vector<MediaItem> items{s};
    for (int number : {2, 1, 0, -1, -2}) {
      MediaItem season = Item(domain::kMediaItemTypeSeason, "S" + std::to_string(number));
      season.TmdbID = "s" + std::to_string(number);
      season.ParentTmdbID = season.TopTmdbID = "1";
      season.SeasonNumber = number;
      items.push_back(season);
    }
    // Episode 2 is inserted before episode 1, so that order by row id and order by episode number
    // give different results.
    for (int number : {2, 1, 3}) {
      MediaItem e = Item(domain::kMediaItemTypeEpisode, "E" + std::to_string(number), "/e" + std::to_string(number));
      e.TmdbID = "e" + std::to_string(number);
      e.ParentTmdbID = "s1", e.TopTmdbID = "1";
      e.SeasonNumber = 1, e.EpisodeNumber = number;
      items.push_back(e);
    }
    items = Insert(items);
    // Insert returns the rows in the order given: the series at 0, seasons at 1 to 5, episodes at
    // 6 to 8. So seasons_[1] is season 1, episodes_[0] is episode 2, episodes_[1] is episode 1,
    // and episodes_[2] is episode 3, the one trashed below.
    series_ = items[0];
    seasons_.assign(items.begin() + 1, items.begin() + 6);
    episodes_.assign(items.begin() + 6, items.end());
    ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {episodes_[2].ID}));
  }

  // A template because full media items and season summaries are different types that both have a
  // SeasonNumber.
  template <typename Season>
  static std::vector<int64_t> SeasonNumbers(const std::vector<Season>& items) {
    std::vector<int64_t> out;
    for (const auto& item : items) out.push_back(item.SeasonNumber);
    return out;
  }

  MediaItem series_;
  std::vector<MediaItem> seasons_, episodes_;
};

TEST_F(TVHierarchyTest, ChildrenInSeasonOrder) {
  // A limit of 0 means no limit. Seasons from 0 upwards come first and the negative ones last, so
  // a plain ascending sort, which gives -2, -1, 0, 1, 2, would be wrong.
  ASSERT_OK_AND_ASSIGN(auto all, store().ListMediaByParentTmdbID(user_, "1", 0, 0));
  EXPECT_EQ(SeasonNumbers(all), (std::vector<int64_t>{0, 1, 2, -2, -1}));
  // A negative offset counts as 0, so this is the first page of two. Offset 4 below leaves one of
  // the five seasons.
  ASSERT_OK_AND_ASSIGN(auto page, store().ListMediaByParentTmdbID(user_, "1", -5, 2));
  EXPECT_EQ(SeasonNumbers(page), (std::vector<int64_t>{0, 1}));
  ASSERT_OK_AND_ASSIGN(auto second, store().ListMediaByParentTmdbID(user_, "1", 4, 2));
  EXPECT_EQ(SeasonNumbers(second), (std::vector<int64_t>{-1}));
  ASSERT_OK_AND_ASSIGN(auto episodes, store().ListMediaByParentTmdbID(user_, "s1", 0, 0));
  // Episode 1 comes before episode 2 despite its higher row id, and the trashed episode 3 is
  // missing.
  EXPECT_EQ(IDs(episodes), (std::vector<uint64_t>{episodes_[1].ID, episodes_[0].ID}));
  ASSERT_OK_AND_ASSIGN(auto count, store().CountMediaByParentTmdbID(user_, "1"));
  EXPECT_EQ(count, 5);

  // No series row with the id "0" exists. The grouping goes by the season's own column, so the
  // season is still returned under that key.
  MediaItem other = Item(domain::kMediaItemTypeSeason, "other");
  other.TopTmdbID = other.ParentTmdbID = "0";
  other.SeasonNumber = 1;
  Insert(other);
  ASSERT_OK_AND_ASSIGN(auto by_series, store().ListSeasonSummariesBySeriesTmdbIDs(user_, {"1", "0"}));
  EXPECT_EQ(by_series.size(), 2u);
  EXPECT_EQ(SeasonNumbers(by_series["1"]), (std::vector<int64_t>{0, 1, 2, -2, -1}));
  EXPECT_EQ(SeasonNumbers(by_series["0"]), (std::vector<int64_t>{1}));
  ASSERT_OK_AND_ASSIGN(auto none, store().ListSeasonSummariesBySeriesTmdbIDs(user_, {}));
  EXPECT_TRUE(none.empty());
}

// A summary read by its columns alone is the summary of the whole row.
TEST_F(TVHierarchyTest, SeasonSummariesHoldWhatTheWholeRowGives) {
  MediaItem season = Item(domain::kMediaItemTypeSeason, "第一季");
  season.TmdbID = "s7", season.ParentTmdbID = season.TopTmdbID = "7";
  season.OriginalTitle = "Season 1", season.AirDate = "2010-04-01", season.ProductionYear = 2010;
  season.SeasonNumber = 1, season.SeasonEpisodeCount = 12;
  season.Poster = "https://image.example/p.jpg", season.Backdrop = "https://image.example/b.jpg";
  season.Overview = "overview", season.Genres = {"剧情"}, season.Casts = {{.TmdbID = "9", .Name = "王伟"}};
  season = Insert(season);
  ASSERT_OK_AND_ASSIGN(MediaItem row, store().GetMediaByID(user_, season.ID));
  ASSERT_OK_AND_ASSIGN(auto by_series, store().ListSeasonSummariesBySeriesTmdbIDs(user_, {"7"}));
  ASSERT_EQ(by_series["7"].size(), 1u);
  // Comparing the encoded JSON covers every encoded field at once. Most fields above are given
  // values of their own, so a column missing from the summary query would show up as a difference.
  EXPECT_EQ(util::DumpJson(util::Encode(by_series["7"][0])),
            util::DumpJson(util::Encode(domain::NewMediaSeasonSummary(row))));
}

TEST_F(TVHierarchyTest, Counts) {
  ASSERT_OK_AND_ASSIGN(auto per_season, store().CountEpisodesBySeasonTmdbIDs(user_, {"s1", "s2"}));
  // A season without live episodes is absent from the map instead of being present with 0, so
  // callers must handle a missing key. Season 1 has two, as the trashed one is not counted.
  EXPECT_EQ(per_season, (std::map<std::string, int64_t>{{"s1", 2}}));

  // The queries run while the table is built; the loop just compares results. Series children are
  // 5 seasons and 2 live episodes, so 7. Excluding both episodes leaves 5, and counting the
  // trashed one gives 8. Siblings with trash are 3 episodes less the excluded one, so 2.
  struct Case {
    const char* name;
    util::Result<int64_t> got;
    int64_t want;
  } cases[] = {
      {"siblings", store().CountSiblingEpisodes(user_, "s1", {}), 2},
      {"siblings excluding one", store().CountSiblingEpisodes(user_, "s1", {episodes_[0].ID}), 1},
      {"siblings excluding all", store().CountSiblingEpisodes(user_, "s1", {episodes_[0].ID, episodes_[1].ID}), 0},
      {"siblings with trash", store().CountSiblingEpisodesIncludingDeleted(user_, "s1", {episodes_[0].ID}), 2},
      {"series children", store().CountSeriesChildren(user_, "1", {}), 7},
      {"series children but episodes", store().CountSeriesChildren(user_, "1", {episodes_[0].ID, episodes_[1].ID}), 5},
      {"series children with trash", store().CountSeriesChildrenIncludingDeleted(user_, "1", {}), 8},
      {"another user", store().CountSeriesChildren(NewUser(), "1", {}), 0},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.got) << c.name;
    EXPECT_EQ(*c.got, c.want) << c.name;
  }
}

TEST_F(TVHierarchyTest, DescendantsAndAncestors) {
  ASSERT_OK_AND_ASSIGN(auto of_series, store().ListTVDescendants(user_, series_, false));
  EXPECT_EQ(of_series.size(), 7u);
  for (const auto& item : of_series) EXPECT_NE(item.ID, series_.ID);
  ASSERT_OK_AND_ASSIGN(auto with_trash, store().ListTVDescendants(user_, series_, true));
  EXPECT_EQ(with_trash.size(), 8u);
  ASSERT_OK_AND_ASSIGN(auto of_season, store().ListTVDescendants(user_, seasons_[1], false));
  // Descendants come in the order of insertion here, episode 2 before episode 1, unlike the
  // listing by parent, which sorts by episode number.
  EXPECT_EQ(IDs(of_season), (std::vector<uint64_t>{episodes_[0].ID, episodes_[1].ID}));
  ASSERT_OK_AND_ASSIGN(auto of_movie, store().ListTVDescendants(user_, Item(domain::kMediaItemTypeMovie, "m"), false));
  EXPECT_TRUE(of_movie.empty());

  ASSERT_OK_AND_ASSIGN(auto up, store().ListTVAncestors(user_, episodes_[0], false));
  // The series comes before the season.
  EXPECT_EQ(IDs(up), (std::vector<uint64_t>{series_.ID, seasons_[1].ID}));
  // Just this copy in memory loses its parent id; the stored row keeps it. The lookup uses the
  // item passed in, so the season is no longer found while the series still is, through TopTmdbID.
  MediaItem orphan = episodes_[0];
  orphan.ParentTmdbID.clear();
  ASSERT_OK_AND_ASSIGN(auto only_series, store().ListTVAncestors(user_, orphan, false));
  EXPECT_EQ(IDs(only_series), (std::vector<uint64_t>{series_.ID}));
  ASSERT_OK_AND_ASSIGN(auto of_seasonrow, store().ListTVAncestors(user_, seasons_[0], false));
  EXPECT_EQ(IDs(of_seasonrow), (std::vector<uint64_t>{series_.ID}));
  ASSERT_OK_AND_ASSIGN(auto of_dir, store().ListTVAncestors(user_, Item(domain::kMediaItemTypeDirectory, "d"), false));
  EXPECT_TRUE(of_dir.empty());

  // At store level a soft delete touches just the ids given. The season therefore stays live below
  // a trashed series, and the lookup that skips the trash returns the season alone.
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {series_.ID}));
  ASSERT_OK_AND_ASSIGN(auto live_only, store().ListTVAncestors(user_, episodes_[0], false));
  EXPECT_EQ(IDs(live_only), (std::vector<uint64_t>{seasons_[1].ID}));
  ASSERT_OK_AND_ASSIGN(auto trash_too, store().ListTVAncestors(user_, episodes_[0], true));
  EXPECT_EQ(trash_too.size(), 2u);
}

}  // namespace tv_hierarchy_test_cc
}  // namespace
}  // namespace media::store
