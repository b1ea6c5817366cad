/*
 * Submits rescrapes and manual matches to a match task queue and checks which are accepted,
 * refused or folded into a task already active. A test inserts rows, enqueues them by ID, then
 * compares the operator's calls, in order, once the queue is idle. Refusals come back from the
 * enqueue call itself, so they show up neither among the operator's calls nor in the task numbers.
 */
#include <gtest/gtest.h>

#include "media/command/manual_scrape_target.h"
#include "media/domain/media_item_type.h"
#include "media/matchtask/errors.h"
#include "media/store/errors.h"
#include "queue_fixture.h"

namespace media::matchtask {
namespace {
namespace submit_test_cc {

using command::ManualScrapeTVBinding;
using domain::MediaItem;
using testing::Gate;
using testing::MatchTaskQueueTest;
namespace d = domain;
using S = std::vector<std::string>;
using Ids = std::vector<uint64_t>;

class SubmitTest : public MatchTaskQueueTest {
 protected:
  // The operator calls once every active task has ended.
  S CallsWhenIdle() {
    // Waits at most 200 times 25 ms, five seconds. A task that hangs then shows as a wrong call
    // list instead of blocking the run.
    for (int i = 0; i < 200 && !queue_->ListActiveMatchTasks().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return operator_->Calls();
  }
};

TEST_F(SubmitTest, RescrapeOfAFolderCoversItsDirectVideos) {
  MediaItem folder = Insert(Item(d::kMediaItemTypeDirectory, "Folder", "/f"));
  MediaItem empty = Insert(Item(d::kMediaItemTypeDirectory, "Empty", "/e"));
  MediaItem film = Insert(Item(d::kMediaItemTypeMovie, "Film", "/m.mkv"));
  std::vector<MediaItem> videos;
  for (const char* path : {"/f/3.mkv", "/f/1.mkv", "/f/2.mkv"}) {
    videos.push_back(Item(d::kMediaItemTypeVideo, path, path));
    // ParentID ties the video to the folder's row, which is how it counts as a direct video of the
    // folder.
    videos.back().ParentID = folder.ID;
  }
  videos = Insert(videos);

  ASSERT_OK_AND_ASSIGN(auto submitted, queue_->EnqueueRescrapeMedia(folder.ID));
  EXPECT_EQ(submitted.Kind, "rescrape_media");
  EXPECT_EQ(submitted.SourceMediaIDs, IDs(videos));
  ASSERT_OK(queue_->EnqueueRescrapeMedia(film.ID));
  // The folder has no videos, so the refusal comes at submission and the call list below has no
  // entry for it.
  auto refused = queue_->EnqueueRescrapeMedia(empty.ID);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kErrNoVideoMediaItemsForRescrape));
  EXPECT_EQ(CallsWhenIdle(), (S{"rescrape items " + std::to_string(videos[0].ID) + " " + std::to_string(videos[1].ID) +
                                    " " + std::to_string(videos[2].ID),
                                "rescrape " + std::to_string(film.ID)}));
}

TEST_F(SubmitTest, ManualFilmMatchChecks) {
  MediaItem film = Insert(Item(d::kMediaItemTypeMovie, "Film", "/m.mkv"));
  MediaItem series = Insert(Item(d::kMediaItemTypeSeries, "Show"));
  MediaItem trashed = Insert(Item(d::kMediaItemTypeMovie, "Trashed", "/t.mkv"));
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  MediaItem foreign = Item(d::kMediaItemTypeMovie, "Other's", "/o.mkv");
  foreign.UserID = NewUser();
  // The cases take the ID from rows[0], the element handed to the store, because foreign is only
  // the value it was copied from.
  std::vector<MediaItem> rows = {foreign};
  ASSERT_OK(store().CreateMediaBatch(rows));

  struct Case {
    uint64_t id;
    std::string tmdb_id;
    const util::ErrorId* error;
    // An empty message means that only the kind of error is checked, not its text.
    std::string message;
  } cases[] = {
      {film.ID, "abc", &command::kErrInvalidManualScrapeTarget,
       "invalid manual scrape target: invalid movie tmdb id: abc"},
      {film.ID, "-1", &command::kErrInvalidManualScrapeTarget, ""},
      {film.ID, "", &command::kErrInvalidManualScrapeTarget, ""},
      {series.ID, "603", &command::kErrUnsupportedManualScrapeItemType,
       "unsupported media item type for manual scrape: Series"},
      {trashed.ID, "603", &store::kErrRecordNotFound, ""},
      {rows[0].ID, "603", &store::kErrRecordNotFound, ""},
  };
  for (const Case& c : cases) {
    auto refused = queue_->EnqueueManualScrapeMovie(c.id, c.tmdb_id);
    ASSERT_FALSE(refused) << c.tmdb_id;
    EXPECT_TRUE(refused.error().Is(*c.error)) << refused.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error().message(), c.message);
    }
  }
  // The space and the tab are trimmed: the operator receives plain 603. Six refusals came before,
  // yet this task is still match-1.
  ASSERT_OK_AND_ASSIGN(auto accepted, queue_->EnqueueManualScrapeMovie(film.ID, " 603\t"));
  EXPECT_EQ(accepted.TaskID, "match-1") << "refusals use no number";
  EXPECT_EQ(accepted.SourceMediaIDs, Ids{film.ID});
  EXPECT_EQ(CallsWhenIdle(), (S{"movie " + std::to_string(film.ID) + " 603"}));
}

TEST_F(SubmitTest, SeasonMatchChecksAndFoldsBindingsInAnyOrder) {
  auto episodes = Insert({Item(d::kMediaItemTypeEpisode, "a", "/a.mkv"), Item(d::kMediaItemTypeVideo, "b", "/b.mkv")});
  MediaItem folder = Insert(Item(d::kMediaItemTypeDirectory, "Folder", "/f"));
  uint64_t a = episodes[0].ID, b = episodes[1].ID;

  // Each case names the first rule it breaks. Season 0 with no bindings reports the season, so
  // that check comes before the one for empty bindings.
  struct Case {
    int season;
    std::vector<ManualScrapeTVBinding> bindings;
    std::string message;
  } cases[] = {
      {0, {}, "invalid season number: 0"},
      {1, {}, "manual scrape bindings is empty"},
      {1, {{0, 1}}, "invalid media id: 0"},
      {1, {{a, 0}}, "invalid episode number: 0"},
      {1, {{a, 1}, {b, 1}}, "duplicate manual scrape episode: 1"},
      {1, {{a, 1}, {a, 2}}, "duplicate manual scrape media: " + std::to_string(a)},
      {1, {{folder.ID, 1}}, "unsupported media item type for manual scrape: Directory"},
  };
  for (const Case& c : cases) {
    auto refused = queue_->EnqueueManualScrapeTVSeason("1399", c.season, c.bindings);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_FALSE(queue_->EnqueueManualScrapeTVSeason("x1399", 1, {{a, 1}}));

  // The gate is set before the first submission and opened after the second, so the first task is
  // still active when the same match arrives again.
  operator_->gate = std::make_shared<Gate>();
  ASSERT_OK_AND_ASSIGN(auto first, queue_->EnqueueManualScrapeTVSeason(" 1399 ", 1, {{b, 2}, {a, 1}}));
  ASSERT_OK_AND_ASSIGN(auto second, queue_->EnqueueManualScrapeTVSeason("1399", 1, {{a, 1}, {b, 2}}));
  EXPECT_EQ(first.TaskID, "match-1");
  EXPECT_EQ(second.TaskID, "match-1");
  // The IDs come out as a, b although the submission named b first.
  EXPECT_EQ(first.SourceMediaIDs, (Ids{a, b}));
  operator_->gate->Open();
  // One call serves both submissions, and it keeps the binding order of the first: b-2, then a-1.
  EXPECT_EQ(CallsWhenIdle(), (S{"season 1399 1 " + std::to_string(b) + "-2 " + std::to_string(a) + "-1"}));
}

}  // namespace submit_test_cc
}  // namespace
}  // namespace media::matchtask
