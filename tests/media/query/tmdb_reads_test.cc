/*
 * Checks three reads: the row last played for a TMDB id, the cast detail that merges a stored
 * credit with TMDB's answer, and the folder view with its state. Playback is written through
 * store() with fixed times, so the order of plays is known. The cast tests put a fake TMDB behind
 * the provider in env_ and set its answers before Detail() runs, then inspect the merged person
 * and the requests the fake received.
 */
#include <gtest/gtest.h>

#include "media/domain/media_item_type.h"
#include "mediameta/scraper/provider_env.h"
#include "querier_fixture.h"
#include "settings/store/store.h"

namespace media::query {
namespace {
namespace tmdb_reads_test_cc {

using domain::MediaItem;
using testing::QuerierTest;
namespace d = domain;
using S = std::vector<std::string>;

class RecentPlayedTest : public QuerierTest {
 protected:
  // A result has two layers: the call can fail, which EXPECT reports, or succeed with a null
  // pointer when nothing was played. Both come back as "".
  std::string Recent(const std::string& tmdb_id) {
    auto found = Querier()->FindRecentPlayedMediaByTmdbIDWithState(tmdb_id);
    EXPECT_TRUE(found) << found.error().message();
    return found && *found ? (*found)->Title : "";
  }
};

TEST_F(RecentPlayedTest, LatestPlayedEpisodeOfASeasonOrSeries) {
  MediaItem series = Item(d::kMediaItemTypeSeries, "Show");
  series.TmdbID = "500";
  MediaItem season = Item(d::kMediaItemTypeSeason, "Season 1");
  season.TmdbID = "500-1";
  season.TopTmdbID = "500";
  MediaItem season2 = Item(d::kMediaItemTypeSeason, "Season 2");
  season2.TmdbID = "500-2";
  season2.TopTmdbID = "500";
  std::vector<MediaItem> rows = {series, season, season2};
  // The series and two seasons take rows[0] to rows[2], so episode n is rows[n + 2]: rows[5] is E3
  // and rows[7] is E5.
  for (int n = 1; n <= 5; ++n) {
    MediaItem e = Item(d::kMediaItemTypeEpisode, "E" + std::to_string(n), "/tv/" + std::to_string(n) + ".mkv");
    e.TmdbID = "ep" + std::to_string(n);
    // All five episodes belong to season 500-1, so season 500-2 has nothing to offer even after
    // its series was played.
    e.ParentTmdbID = "500-1";
    e.TopTmdbID = "500";
    rows.push_back(e);
  }
  rows = Insert(rows);
  EXPECT_EQ(Recent("500"), "") << "never played";
  ASSERT_OK(store().UpsertWatchProgress(user_, rows[5].ID, 10, At(1000), std::nullopt));  // E3
  ASSERT_OK(store().UpsertWatchProgress(user_, rows[7].ID, 10, At(2000), std::nullopt));  // E5
  EXPECT_EQ(Recent("500-1"), "E5");
  EXPECT_EQ(Recent("500"), "E5");
  EXPECT_EQ(Recent("500-2"), "") << "no fallback to another season";
  EXPECT_EQ(Recent("ep3"), "E3") << "an id only an episode holds";
  // E2 now ties with E5 at 2000 although its progress was written last, so the order of writes
  // doesn't decide.
  ASSERT_OK(store().UpsertWatchProgress(user_, rows[4].ID, 10, At(2000), std::nullopt));  // E2, same time
  EXPECT_EQ(Recent("500-1"), "E5") << "the higher id on equal times";
}

TEST_F(RecentPlayedTest, AFilmCountsOnlyOncePlayed) {
  MediaItem film = Item(d::kMediaItemTypeMovie, "Film", "/m/f.mkv");
  film.TmdbID = "603";
  film = Insert(film);
  EXPECT_EQ(Recent("603"), "");
  // Creates state for the film without a playback time, which must not count as played.
  ASSERT_OK(store().SetFavorite(user_, film.ID, At(1000)));
  EXPECT_EQ(Recent("603"), "") << "a favourite is no playback";
  ASSERT_OK(store().UpsertWatchProgress(user_, film.ID, 77, At(2000), std::nullopt));
  ASSERT_OK_AND_ASSIGN(auto played, Querier()->FindRecentPlayedMediaByTmdbIDWithState("603"));
  ASSERT_TRUE(played);
  // The later progress write has to leave the favourite flag from the earlier one in place.
  EXPECT_EQ(played->State.ProgressSeconds, 77);
  EXPECT_TRUE(played->State.IsFavorite);
  EXPECT_EQ(Recent("unknown"), "");
}

class CastDetailTest : public QuerierTest {
 protected:
  void SetUp() override {
    QuerierTest::SetUp();
    // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs without
    // a provider.
    ASSERT_TRUE(env_.provider);
    MediaItem film = Item(d::kMediaItemTypeMovie, "Fight", "/m/fight.mkv");
    film.ProductionYear = 1999;
    // Name, gender, department and popularity all differ from what the fake TMDB returns for
    // person 287, so each merged field shows which source it came from.
    film.Casts = {{.TmdbID = "287",
                   .CreditID = "c1",
                   .Name = "Stored Name",
                   .OriginalName = "Stored Original",
                   .Gender = 1,
                   .KnownForDepartment = "Directing",
                   .ProfileURL = "/p.jpg",
                   .Popularity = 3.5,
                   .Character = "Tyler",
                   .Order = 1}};
    film_ = Insert(film);
  }

  // Without settings, no stored language choice reaches the querier. A failed call is reported and
  // gives a default detail, so the checks that follow still have an object to read.
  CastDetailWithState Detail(const std::string& id, std::shared_ptr<settings::store::Store> settings = nullptr) {
    auto querier = Querier(NewCastDetailMetaProvider(env_.provider), std::move(settings));
    auto detail = querier->GetCastDetailWithState(util::Context::Background(), id);
    EXPECT_TRUE(detail) << detail.error().message();
    return detail ? *detail : CastDetailWithState{};
  }

  mediameta::ProviderEnv env_;
  MediaItem film_;
};

TEST_F(CastDetailTest, StoredEntryMergedWithTMDB) {
  auto settings = std::make_shared<settings::store::Store>(pool_);
  // Stored for the user and read back through the request: the fake must have seen language=en-US.
  ASSERT_TRUE(settings->UpdateTMDBLanguage(user_, "en-US"));
  CastDetailWithState detail = Detail("287", settings);
  ASSERT_TRUE(detail.Found);
  // The credit keeps the stored role, while Person takes the values TMDB supplies.
  EXPECT_EQ(detail.Cast.Character, "Tyler");
  EXPECT_EQ(detail.Person.Name, "Brad Pitt");
  EXPECT_EQ(detail.Person.KnownForDepartment, "Acting");
  EXPECT_EQ(detail.Person.Biography, "William Bradley Pitt is an American actor and film producer.");
  // 50.87 has no exact binary form, so it's compared with a tolerance; the stored 3.5 is exact and
  // can be compared directly.
  EXPECT_NEAR(detail.Person.Popularity, 50.87, 1e-4);
  EXPECT_EQ(detail.Person.Gender, 2);
  ASSERT_EQ(Titles(detail.Works), (S{"Fight"}));
  auto asked = env_.fake.Requests("/person/287");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query["language"], "en-US");
}

TEST_F(CastDetailTest, EmptyTMDBValuesKeepTheStoredOnes) {
  // An empty name, popularity 0 and gender 0 count as "not given", so the stored "Stored Name",
  // 3.5 and 1 survive. The adult flag is true and is taken over.
  env_.fake.SetJSON("/person/287", R"({"id":287,"name":"","biography":"","popularity":0,"gender":0,"adult":true})");
  CastDetailWithState detail = Detail("287");
  EXPECT_EQ(detail.Person.Name, "Stored Name");
  EXPECT_DOUBLE_EQ(detail.Person.Popularity, 3.5);
  EXPECT_EQ(detail.Person.Gender, 1);
  EXPECT_TRUE(detail.Person.Biography.empty());
  EXPECT_TRUE(detail.Person.Adult);
}

TEST_F(CastDetailTest, TMDBFailureLeavesTheStoredEntry) {
  // The failed lookup must not fail the whole read. The person then consists of stored values
  // alone, and the empty biography is left out of the JSON.
  env_.fake.SetFailure("/person/287", testsupport::TMDBFailure::kNotFound);
  CastDetailWithState detail = Detail("287");
  ASSERT_TRUE(detail.Found);
  EXPECT_EQ(util::DumpJson(util::Json(detail.Person)),
            R"({"tmdbId":"287","name":"Stored Name","originalName":"Stored Original","gender":1,)"
            R"("knownForDepartment":"Directing","profileUrl":"/p.jpg","popularity":3.5,"adult":false})");
  EXPECT_EQ(Titles(detail.Works), (S{"Fight"}));
}

TEST_F(CastDetailTest, UnknownPersonAsksNoTMDB) {
  // No stored cast has this id, so the read succeeds with Found false and stops before asking
  // TMDB; the list of all requests stays empty.
  CastDetailWithState detail = Detail("999");
  EXPECT_FALSE(detail.Found);
  EXPECT_TRUE(detail.Works.empty());
  EXPECT_TRUE(env_.fake.Requests().empty());
}

TEST_F(QuerierTest, FolderViewJoinsState) {
  // No directory row is inserted. The folder /v/sub follows from the path of B, which is therefore
  // not among the items of /v itself.
  auto rows =
      Insert({Item(d::kMediaItemTypeMovie, "A", "/v/a.mkv"), Item(d::kMediaItemTypeVideo, "B", "/v/sub/b.mkv")});
  ASSERT_OK(store().SetFavorite(user_, rows[0].ID, At(1000)));
  auto querier = Querier();
  // A trailing slash makes no difference, and the returned path comes without it.
  for (const char* dir : {"/v", "/v/"}) {
    ASSERT_OK_AND_ASSIGN(auto view, querier->GetFolderViewWithState(dir, {}, d::PaginationMeta::Of(0, 0)));
    EXPECT_EQ(view.Path, "/v");
    ASSERT_EQ(view.Dirs.size(), 1u);
    EXPECT_EQ(view.Dirs[0].Path, "/v/sub");
    ASSERT_EQ(Titles(view.Items), (S{"A"}));
    EXPECT_TRUE(view.Items[0]->State.IsFavorite);
  }
  // Paging applies to the items only: offset 5 is past the single film, yet the subfolder is still
  // listed.
  ASSERT_OK_AND_ASSIGN(auto beyond, querier->GetFolderViewWithState("/v", {}, d::PaginationMeta::Of(5, 10)));
  EXPECT_TRUE(beyond.Items.empty());
  EXPECT_EQ(beyond.Dirs.size(), 1u);
  EXPECT_EQ(util::DumpJson(util::Json(beyond)), R"({"path":"/v","dirs":[{"name":"sub","path":"/v/sub"}],"items":[]})");
}

}  // namespace tmdb_reads_test_cc
}  // namespace
}  // namespace media::query
