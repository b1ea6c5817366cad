/*
 * Checks which media items are built for a path, before anything is stored. A test registers
 * metadata with the provider by file name or by id, creates the file, calls the builder and
 * inspects the returned list. Films and plain videos give one item; an episode also brings its
 * series and season unless the store already has them. The remaining tests cover virtual seasons,
 * missing ids, passed-on errors and paths that leave the user's home.
 */
#include <filesystem>

#include "command_fixture.h"
#include "media/domain/media_item_type.h"
#include "util/userpath.h"

namespace media::testing {
namespace {
namespace build_items_test_cc {

using domain::MediaItem;

// Reduces items to their types in order, so one comparison checks the count, the kinds and that
// ancestors come before the episode.
std::vector<std::string> Types(const std::vector<MediaItem>& items) {
  std::vector<std::string> types;
  for (const auto& item : items) types.push_back(item.ItemType);
  return types;
}

class BuildItemsTest : public OperatorTest {
 protected:
  // The base must be set up first, as provider_ comes from it. The ids registered here answer the
  // series and season 1 lookups of show 1399.
  void SetUp() override {
    OperatorTest::SetUp();
    provider_->SetID("series:1399", SeriesMeta("1399", "Thrones"));
    provider_->SetID("season:1399:1", SeasonMeta("1399", "3624", 1));
  }
};

TEST_F(BuildItemsTest, FilmsPlainVideosAndUnknownKindsGiveOneItem) {
  provider_->SetFile("Fight.Club.1999.mkv", MovieMeta("550", "Fight Club"));
  mediameta::Metadata unknown;
  unknown.Kind = mediameta::model::kMediaKindUnknown;
  provider_->SetFile("noise.mkv", unknown);
  // The titles show two different ways to a Video: holiday.mp4 has no metadata registered and is
  // named after its file, while noise.mkv has metadata of unknown kind without a title and keeps
  // an empty one.
  struct Case {
    std::string path;
    std::string type;
    std::string title;
  } cases[] = {
      {"/films/Fight.Club.1999.mkv", "Movie", "Fight Club"},
      {"/clips/holiday.mp4", "Video", "holiday"},
      {"/clips/noise.mkv", "Video", ""},
  };
  for (const auto& c : cases) {
    // Touch takes a path relative to the home and the builder one that starts with a slash, so the
    // first character is dropped.
    Touch(c.path.substr(1));
    ASSERT_OK_AND_ASSIGN(auto items, op_->BuildMediaItemsForPath(c.path));
    ASSERT_EQ(items.size(), 1u) << c.path;
    EXPECT_EQ(items[0].ItemType, c.type) << c.path;
    EXPECT_EQ(items[0].Title, c.title) << c.path;
    EXPECT_EQ(items[0].Path, c.path);
    EXPECT_EQ(items[0].UserID, user_);
    EXPECT_EQ(items[0].ID, 0u) << "nothing is stored";
    EXPECT_EQ(items[0].FileSize, 10) << "the file was stat-ed";
    EXPECT_EQ(items[0].DurationSeconds, 100);
  }
}

TEST_F(BuildItemsTest, FirstEpisodeBringsSeriesAndSeasonTheSecondComesAlone) {
  provider_->SetFile("S01E01.mkv", EpisodeMeta("1399", "3624", 1, 1, "Winter Is Coming"));
  provider_->SetFile("S01E02.mkv", EpisodeMeta("1399", "3624", 1, 2, "The Kingsroad"));
  Touch("tv/S01E01.mkv");
  Touch("tv/S01E02.mkv");

  ASSERT_OK_AND_ASSIGN(auto first, op_->BuildMediaItemsForPath("/tv/S01E01.mkv"));
  ASSERT_EQ(Types(first), (std::vector<std::string>{"Series", "Season", "Episode"}));
  EXPECT_EQ(first[0].TmdbID, "1399");
  EXPECT_EQ(first[0].Title, "Thrones");
  EXPECT_EQ(first[0].Path, "");
  // Nothing is stored yet, so the items are linked by TMDB ids: the season points to series 1399,
  // the episode to season 3624, and both name 1399 as their top.
  EXPECT_EQ(first[1].TmdbID, "3624");
  EXPECT_EQ(first[1].TopTmdbID, "1399");
  EXPECT_EQ(first[1].ParentTmdbID, "1399");
  EXPECT_EQ(first[1].SeasonNumber, 1);
  EXPECT_EQ(first[2].ParentTmdbID, "3624");
  EXPECT_EQ(first[2].TopTmdbID, "1399");
  EXPECT_EQ(first[2].Title, "Winter Is Coming");
  // Storing the first list is what makes the next call find the series and season and return the
  // episode alone.
  ASSERT_OK(op_->CreateMediaBatch(first));

  ASSERT_OK_AND_ASSIGN(auto second, op_->BuildMediaItemsForPath("/tv/S01E02.mkv"));
  EXPECT_EQ(Types(second), (std::vector<std::string>{"Episode"}));
}

// A trashed series is the show's one row: the batch that stores the episode
// takes it out of the trash, so no second one is built.
TEST_F(BuildItemsTest, TrashedSeriesCountsAsPresent) {
  provider_->SetFile("S01E01.mkv", EpisodeMeta("1399", "3624", 1, 1, "Winter Is Coming"));
  Touch("tv/S01E01.mkv");
  MediaItem series = Insert(Item(domain::kMediaItemTypeSeries, "old"));
  series.TmdbID = "1399";
  series.TopTmdbID = "1399";
  ASSERT_OK(store().UpdateMedia(series));
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {series.ID}));

  ASSERT_OK_AND_ASSIGN(auto items, op_->BuildMediaItemsForPath("/tv/S01E01.mkv"));
  // Only the series row exists, so the season is still built.
  EXPECT_EQ(Types(items), (std::vector<std::string>{"Season", "Episode"}));
}

TEST_F(BuildItemsTest, NegativeSeasonsAreVirtualAndFetchNothing) {
  struct Case {
    int season;
    std::string season_id;
    std::string title;
  } cases[] = {
      {-2, "virtual:1399:special", "特别篇"},
      {-1, "virtual:1399:unknown", "未知季度"},
  };
  for (const auto& c : cases) {
    // The sign is dropped for the file name: season -2 gives E2.mkv and season -1 gives E1.mkv.
    std::string file = "E" + std::to_string(-c.season) + ".mkv";
    provider_->SetFile(file, EpisodeMeta("1399", c.season_id, c.season, 1, ""));
    Touch("tv/" + file);
    ASSERT_OK_AND_ASSIGN(auto items, op_->BuildMediaItemsForPath("/tv/" + file));
    // No case stores its items, so the second one gets a series again.
    ASSERT_EQ(Types(items), (std::vector<std::string>{"Series", "Season", "Episode"})) << c.season;
    const MediaItem& season = items[1];
    EXPECT_EQ(season.Title, c.title);
    EXPECT_EQ(season.SeasonNumber, c.season);
    EXPECT_EQ(season.TmdbID, c.season_id);
    EXPECT_EQ(season.ParentTmdbID, "1399");
    EXPECT_EQ(season.TopTmdbID, "1399");
    EXPECT_TRUE(season.Overview.empty() && season.Poster.empty());
  }
  // The season titles above are thus made without asking the provider, which also explains the
  // empty overview and poster.
  for (const auto& call : provider_->Calls()) EXPECT_FALSE(call.what.starts_with("season:")) << call.what;
}

TEST_F(BuildItemsTest, EpisodeWithoutAncestorIdsFailsWhole) {
  struct Case {
    std::string file;
    std::string series_id;
    std::string season_id;
    std::string error;
  } cases[] = {
      {"a.mkv", "", "3624", "Series tmdb id is empty"},
      {"b.mkv", "1399", "", "Season tmdb id is empty"},
  };
  for (const auto& c : cases) {
    auto meta = EpisodeMeta(c.series_id, c.season_id, 1, 1, "x");
    provider_->SetFile(c.file, meta);
    Touch(c.file);
    auto items = op_->BuildMediaItemsForPath("/" + c.file);
    // One missing ancestor id gives an error for the whole call, not a shorter list with the items
    // that could be built.
    ASSERT_FALSE(items) << c.file;
    EXPECT_EQ(items.error().message(), c.error);
  }
}

TEST_F(BuildItemsTest, ProviderAndCancellationErrorsComeBackUnwrapped) {
  provider_->SetFile("S01E01.mkv", EpisodeMeta("1399", "3624", 1, 1, "x"));
  // Replaces the answer from SetUp, so the file's metadata is found and the fetch of its series is
  // what fails.
  provider_->SetID("series:1399", util::Fail(util::Error(util::kErrDeadlineExceeded)));
  Touch("S01E01.mkv");
  auto deadline = op_->BuildMediaItemsForPath("/S01E01.mkv");
  ASSERT_FALSE(deadline);
  EXPECT_TRUE(deadline.error().Is(util::kErrDeadlineExceeded));

  auto cancelled = util::WithCancel(util::Context::Background());
  cancelled.cancel();
  // The series lookup is still set to fail with the deadline error, so getting the cancellation
  // error shows that the cancelled context is what ended this call.
  auto items = op_->BuildMediaItemsForPathWithContext(cancelled.ctx, "/S01E01.mkv");
  ASSERT_FALSE(items);
  EXPECT_TRUE(items.error().Is(util::kErrCanceled));
  EXPECT_EQ(items.error().message(), "context canceled");
}

TEST_F(BuildItemsTest, PathsLeadingOutOfTheHomeAreNeverTouched) {
  std::string outside = tmp_.Write("elsewhere/secret.mkv", "secret");
  // The link lies inside the home but points outside it. Its path has no dot-dot part, so checking
  // the text alone would let it through; the link has to be resolved.
  std::filesystem::create_symlink(std::filesystem::path(outside).parent_path(), Home() + "/link");
  const std::string other_user_file = "/../" + NewUser() + "/film.mkv";
  for (const std::string& path :
       {std::string("/../../elsewhere/secret.mkv"), other_user_file, std::string("/link/secret.mkv")}) {
    auto items = op_->BuildMediaItemsForPath(path);
    ASSERT_FALSE(items) << path;
    EXPECT_TRUE(items.error().Is(util::kErrOutsideHome)) << items.error().message();
  }
  Touch("clip.mkv");
  // The length is given because a plain C string would end at the NUL and leave /clip.mkv, which
  // exists. The 18 bytes are 9 for that name, 1 for the NUL and 8 for the rest.
  auto nul = op_->BuildMediaItemsForPath(std::string("/clip.mkv\0/../../x", 18));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "media path contains a NUL byte");
  // Both lists cover all four calls above, so each path was refused before the file was probed or
  // its metadata requested.
  EXPECT_TRUE(prober_->Probed().empty());
  EXPECT_TRUE(provider_->Calls().empty());
}

}  // namespace build_items_test_cc
}  // namespace
}  // namespace media::testing
