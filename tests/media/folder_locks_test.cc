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

// A hold of a folder's video counts the folder's shown videos to tell
// whether the folder item is left empty. A sibling restored or added by a
// writer that holds the folder and has not committed yet is counted once
// that writer commits: the hold waits for the folder. (The hold took no
// folder lock: it counted from before the commit, held the folder item, and
// the sibling was hidden under it.)
TEST_F(FolderLocksTest, AHoldCountsTheSiblingsOfAWriterHoldingTheFolder) {
  struct Case {
    std::string name;
    bool sibling_trashed;  // else the writer adds it
  } cases[] = {
      {"a restore of the sibling", true},
      {"a scan batch adding the sibling", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "/held" + std::to_string(++n);
    // Both shown videos of the folder go; the sibling comes.
    auto videos = Videos({dir + "/a.mkv", dir + "/b.mkv", dir + "/c.mkv"});
    const std::vector<MediaItem> held(videos.begin(), videos.begin() + 2);
    const uint64_t sibling_id = videos[2].ID;
    auto folder = Folder(dir);
    ASSERT_TRUE(folder);
    if (c.sibling_trashed) {
      ASSERT_TRUE(op_->SoftDeleteMediaByIDs({sibling_id}));
    } else {
      ASSERT_TRUE(store().DeleteMediaByIDs(user_, {sibling_id}));
    }

    // The writer holds the folder with its change made, until the hold has
    // either ended or queued on the folder.
    std::promise<void> writing, release;
    std::shared_future<void> released = release.get_future().share();
    auto writer = std::async(std::launch::async, [&] {
      return store().WithTx([&](store::Store& tx) -> util::Status {
        if (auto s = tx.AcquireDirectoryPathLock(user_, dir); !s) return s;
        util::Status changed = util::Ok();
        if (c.sibling_trashed) {
          changed = tx.RestoreMediaByIDs(user_, {sibling_id});
          if (changed) changed = tx.UpdateMediaParentID(user_, sibling_id, folder->ID);
        } else {
          std::vector<MediaItem> added{Item(domain::kMediaItemTypeVideo, "c", dir + "/c.mkv")};
          added[0].ParentID = folder->ID;
          changed = tx.CreateMediaBatch(added);
        }
        writing.set_value();
        released.wait();
        return changed;
      });
    });
    writing.get_future().wait();
    auto hold = std::async(std::launch::async, [&] { return op_->HoldGoneMediaItems(held); });
    for (int i = 0; i < 1000 && WaitingOnFolder(dir) == 0 &&
                    hold.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
         ++i) {
    }
    release.set_value();
    util::Status written = writer.get();
    ASSERT_TRUE(written) << written.error().message();
    auto held_count = hold.get();
    ASSERT_TRUE(held_count) << held_count.error().message();
    EXPECT_EQ(*held_count, 2);

    auto after = Folder(dir);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->GoneAt) << "the folder item of a shown video is held";
    EXPECT_FALSE(after->DeletedAt);
  }
}

}  // namespace folder_locks_test_cc
}  // namespace
}  // namespace media::testing
