#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "catalogue_writes_fixture.h"

namespace media::testing {
namespace {
namespace folder_locks_test_cc {

using domain::MediaItem;

class FolderLocksTest : public CatalogueWritesTest {
 protected:
  // How many transactions wait now on the folder's lock.
  int WaitingOnFolder(const std::string& dir) {
    auto r = pool_->Exec(
        "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
        "AND classid::int4 = hashtext($1) AND objid::int4 = hashtext($2)",
        {user_, "directory:" + dir});
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? (*r)[0][0].as<int>() : 0;
  }
  void AwaitWaitingOnFolder(const std::string& dir, int n) {
    for (int i = 0; i < 1000 && WaitingOnFolder(dir) < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(WaitingOnFolder(dir), n) << "writers waiting on " << dir;
  }
};

// Two writers on the videos of one folder, the first in the queue of the
// folder's lock changing the other's row in its folder item step: each
// waits for the other to commit and neither fails. (A match by hand held
// its video's row while it waited on the folder, and a trash of a sibling
// holding the folder waited on that row: "deadlock detected".)
TEST_F(FolderLocksTest, WritersOnOneFolderWaitInTurn) {
  provider_->SetID("movie:7", MovieMeta("7", "Sieben"));
  enum class Sibling { kNone, kLive, kTrashed };
  struct Case {
    std::string name;
    Sibling before;
    // The sibling's write, first to the folder: it changes the matched
    // video's row.
    std::function<util::Status(const std::string& sibling_path, uint64_t sibling_id)> first;
    bool sibling_live_after;
    // The other writer, second to the folder, holding its video's row
    // before; a match by hand unless named.
    std::function<util::Status(const MediaItem& video)> second = nullptr;
    std::function<void(const std::optional<MediaItem>& video)> second_check = nullptr;
  } cases[] = {
      {"a trash of the sibling", Sibling::kLive,
       [&](const std::string&, uint64_t id) -> util::Status {
         auto trashed = op_->SoftDeleteMediaByIDs({id});
         return trashed ? util::Ok() : util::Fail(trashed.error());
       },
       false},
      {"a restore of the sibling", Sibling::kTrashed,
       [&](const std::string&, uint64_t id) -> util::Status {
         auto restored = op_->RestoreMediaByIDs({id});
         return restored ? util::Ok() : util::Fail(restored.error());
       },
       true},
      {"a scan batch adding the sibling", Sibling::kNone,
       [&](const std::string& path, uint64_t) -> util::Status {
         std::vector<MediaItem> added{Item(domain::kMediaItemTypeVideo, path, path)};
         return op_->CreateMediaBatch(added);
       },
       true},
      {"a move of the held video, found elsewhere, against its purge", Sibling::kLive,
       [&](const std::string& sibling_path, uint64_t) -> util::Status {
         const std::string dir = sibling_path.substr(0, sibling_path.rfind('/'));
         auto held = store().GetFileBackedMediaByPath(user_, dir + "/a.mkv", true);
         if (!held) return util::Fail(held.error());
         auto moved = op_->MoveMediaFile(*held, dir + "-moved/a.mkv", 0, 0);
         return moved ? util::Ok() : util::Fail(moved.error());
       },
       true,
       [&](const MediaItem& video) -> util::Status {
         auto purged = op_->PurgeHeldMediaItems({video}, std::chrono::seconds(0));
         return purged ? util::Ok() : util::Fail(purged.error());
       },
       [](const std::optional<MediaItem>& video) {
         ASSERT_TRUE(video);
         EXPECT_TRUE(video->Path.ends_with("-moved/a.mkv")) << video->Path;
         EXPECT_FALSE(video->GoneAt);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "/folder" + std::to_string(++n);
    const std::string sibling_path = dir + "/b.mkv";
    auto videos = c.before == Sibling::kNone ? Videos({dir + "/a.mkv"}) : Videos({dir + "/a.mkv", sibling_path});
    const MediaItem matched = videos[0];
    const uint64_t sibling_id = videos.back().ID;
    if (c.before == Sibling::kTrashed) {
      ASSERT_TRUE(op_->SoftDeleteMediaByIDs({sibling_id}));
    }
    if (c.second) {
      ASSERT_TRUE(op_->HoldGoneMediaItems({matched}));
    }

    // The folder is held until both writers queue on it, the sibling's first.
    std::promise<void> holding, release;
    std::shared_future<void> released = release.get_future().share();
    auto holder = std::async(std::launch::async, [&] {
      return store().WithTx([&](store::Store& tx) -> util::Status {
        if (auto s = tx.AcquireDirectoryPathLock(user_, dir); !s) return s;
        holding.set_value();
        released.wait();
        return util::Ok();
      });
    });
    holding.get_future().wait();
    auto first = std::async(std::launch::async, [&] { return c.first(sibling_path, sibling_id); });
    AwaitWaitingOnFolder(dir, 1);
    auto match = std::async(std::launch::async, [&]() -> util::Status {
      if (c.second) return c.second(matched);
      auto done = op_->ManualScrapeMovie(matched.ID, "7");
      return done ? util::Ok() : util::Fail(done.error());
    });
    AwaitWaitingOnFolder(dir, 2);
    release.set_value();
    ASSERT_TRUE(holder.get());
    util::Status first_done = first.get();
    util::Status match_done = match.get();
    EXPECT_TRUE(first_done) << first_done.error().message();
    EXPECT_TRUE(match_done) << match_done.error().message();

    auto film = Row(matched.ID);
    if (c.second_check) {
      c.second_check(film);
    } else {
      ASSERT_TRUE(film);
      EXPECT_EQ(film->ItemType, domain::kMediaItemTypeMovie);
      EXPECT_EQ(film->ParentID, 0u);
    }
    auto sibling = store().GetFileBackedMediaByPath(user_, sibling_path, true);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(!sibling->DeletedAt, c.sibling_live_after);
  }
}

}  // namespace folder_locks_test_cc
}  // namespace
}  // namespace media::testing
