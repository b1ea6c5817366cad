/*
 * Checks what the store's write methods do to rows of media_items: batch inserts, updates of whole
 * rows or named columns, trashing, restoring, permanent deletion and nested transactions. The
 * tests seed rows, write through store(), and read back through the store or, where its methods
 * would hide a stored value or a trashed row, with SQL on pool_. The structs passed in are checked
 * too, because inserts fill in ids and times and updates refresh the item they are given.
 */
#include <gtest/gtest.h>

#include <functional>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "media/store/fetched_columns.h"

namespace media::store {
namespace {
namespace store_writes_test_cc {

using domain::MediaItem;
using testing::CatalogueTest;

class StoreWritesTest : public CatalogueTest {};

TEST_F(StoreWritesTest, BatchInsertFillsIdsTimesAndListDefaults) {
  std::vector<MediaItem> items;
  // Enough rows for several batches, so the ids must keep rising in vector order across the batch
  // borders as well as within a batch.
  for (int i = 0; i < 450; ++i) items.push_back(Item(domain::kMediaItemTypeVideo, "v" + std::to_string(i)));
  items[7].Genres = {"Drama"};
  // The popularity and the vote average are compared exactly after the round trip, so a value
  // shortened to 7.8 on the way, in the column or in the casts JSON, fails the test.
  items[7].Casts.push_back({.TmdbID = "5", .Name = "A", .Popularity = 7.800000190734863, .Character = "B"});
  items[7].VoteAverage = 7.800000190734863;
  ASSERT_OK(store().CreateMediaBatch(items));
  for (size_t i = 1; i < items.size(); ++i) EXPECT_LT(items[i - 1].ID, items[i].ID);
  EXPECT_NE(items[0].CreatedAt, util::SysTime{});
  EXPECT_EQ(items[0].CreatedAt, items[0].UpdatedAt);
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(user_));
  EXPECT_EQ(count, 450);

  ASSERT_OK_AND_ASSIGN(auto plain, store().GetMediaByID(user_, items[0].ID));
  EXPECT_TRUE(plain.Genres.empty());
  EXPECT_EQ(util::DumpJson(util::Json(plain)["casts"]), "[]");
  // Reads the columns themselves, since a NULL could look the same as an empty list once it has
  // been loaded into a MediaItem.
  auto raw = pool_->Exec("SELECT genres::text, casts::text FROM media_items WHERE id = $1", {items[0].ID});
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)[0][0].as<std::string>(), "[]");
  EXPECT_EQ((*raw)[0][1].as<std::string>(), "[]");

  ASSERT_OK_AND_ASSIGN(auto rich, store().GetMediaByID(user_, items[7].ID));
  EXPECT_EQ(rich.Genres, (std::vector<std::string>{"Drama"}));
  ASSERT_EQ(rich.Casts.size(), 1u);
  EXPECT_EQ(rich.Casts[0].Character, "B");
  EXPECT_EQ(rich.Casts[0].Popularity, 7.800000190734863);
  EXPECT_EQ(rich.VoteAverage, 7.800000190734863);
  EXPECT_EQ(rich.CreatedAt, items[7].CreatedAt);

  // An empty batch is a success, so callers need not check for it first.
  std::vector<MediaItem> none;
  EXPECT_TRUE(store().CreateMediaBatch(none));
}

TEST_F(StoreWritesTest, BatchInsertIsAllOrNothing) {
  MediaItem existing = Insert(Item(domain::kMediaItemTypeVideo, "existing"));
  // The batch belongs to a new user, so the existing row does not disturb the count: 0 means that
  // the batches before the failing one were undone too.
  std::string other = NewUser();
  std::vector<MediaItem> items;
  for (int i = 0; i < 450; ++i) {
    items.push_back(Item(domain::kMediaItemTypeVideo, "v"));
    items.back().UserID = other;
  }
  items[440].ID = existing.ID;  // in the third batch: a duplicate primary key
  // The preset id is inserted as given, and it collides although the existing row belongs to
  // another user, because the primary key covers all users.
  auto failed = store().CreateMediaBatch(items);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("duplicate key"), std::string::npos) << failed.error().message();
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(other));
  EXPECT_EQ(count, 0);
}

TEST_F(StoreWritesTest, UpdateMediaFindsOnlyTheUsersLiveRow) {
  auto items = Insert({Item(domain::kMediaItemTypeMovie, "live"), Item(domain::kMediaItemTypeMovie, "trashed")});
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[1].ID}));

  MediaItem live = items[0];
  live.Title = "renamed";
  auto before = live.UpdatedAt;
  ASSERT_OK(store().UpdateMedia(live));
  // UpdateMedia writes the new update time back into the item, and it must equal the stored one,
  // as checked below.
  EXPECT_GT(live.UpdatedAt, before);
  ASSERT_OK_AND_ASSIGN(auto stored, store().GetMediaByID(user_, live.ID));
  EXPECT_EQ(stored.Title, "renamed");
  EXPECT_EQ(stored.UpdatedAt, live.UpdatedAt);
  EXPECT_EQ(stored.CreatedAt, items[0].CreatedAt);

  // Three ways to miss: the right id under another user, an id without a row, and a row in the
  // trash. All give the same record-not-found error, so a caller cannot tell them apart.
  MediaItem foreign = live;
  foreign.UserID = NewUser();
  MediaItem missing = live;
  missing.ID = live.ID + 100000;
  MediaItem trashed = items[1];
  for (MediaItem* item : {&foreign, &missing, &trashed}) {
    auto status = store().UpdateMedia(*item);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(kErrRecordNotFound));
    EXPECT_EQ(status.error().message(), "record not found");
  }

  // Through the trash-including variant the record's empty deletion time
  // brings the row back.
  trashed.DeletedAt.reset();
  ASSERT_OK(store().UpdateMediaIncludingDeleted(trashed));
  EXPECT_TRUE(store().GetMediaByID(user_, trashed.ID));
}

// A long task's write of what it fetched leaves every other column as the
// row has it now: the trash mark, the path and the file's facts.
TEST_F(StoreWritesTest, UpdateOfNamedColumnsLeavesTheRest) {
  auto row = Item(domain::kMediaItemTypeMovie, "Old", "/Movies/now.mkv");
  row.TmdbID = "550";
  row.DurationSeconds = 100;
  row = Insert(row);
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {row.ID}));

  // Differs from the stored row both in columns the first update writes (title, overview) and in
  // ones it must leave alone (TMDB id, path, duration). Its deletion time is unset while the row
  // is trashed, so a whole-row write would bring the row back.
  domain::MediaItem fetched = Item(domain::kMediaItemTypeMovie, "New", "/Movies/then.mkv");
  fetched.ID = row.ID;
  fetched.TmdbID = "603";
  fetched.Overview = "fresh";
  fetched.DurationSeconds = 7;
  // Unlike UpdateMedia, this finds a trashed row. Afterwards the struct holds the row's values, so
  // what the caller had set in unnamed columns is lost: 603 turns back into 550 and 7 seconds into
  // 100.
  ASSERT_OK(store().UpdateMediaColumns(fetched, TMDBTextColumns()));
  EXPECT_EQ(fetched.Title, "New");
  EXPECT_EQ(fetched.Overview, "fresh");
  EXPECT_EQ(fetched.TmdbID, "550") << "the item becomes the row as written";
  EXPECT_EQ(fetched.Path, "/Movies/now.mkv");
  EXPECT_EQ(fetched.DurationSeconds, 100);
  EXPECT_TRUE(fetched.DeletedAt);
  EXPECT_GT(fetched.UpdatedAt, row.UpdatedAt);

  // Has to be set again, because the previous call replaced it with the stored 550. MatchColumns
  // includes the TMDB id, so this time it is written.
  fetched.TmdbID = "603";
  ASSERT_OK(store().UpdateMediaColumns(fetched, MatchColumns()));
  EXPECT_EQ(fetched.TmdbID, "603");
  EXPECT_TRUE(fetched.DeletedAt) << "a match leaves the trash mark";

  domain::MediaItem missing = fetched;
  missing.ID = row.ID + 1000;
  auto gone = store().UpdateMediaColumns(missing, MatchColumns());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(kErrRecordNotFound));
}

TEST_F(StoreWritesTest, SoftDeleteRestoreAndPermanentDelete) {
  auto items = Insert({Item(domain::kMediaItemTypeVideo, "a"), Item(domain::kMediaItemTypeVideo, "b"),
                       Item(domain::kMediaItemTypeDirectory, "d")});
  // Gives the second item a saved state, so that the permanent delete further down has one to
  // remove.
  ASSERT_OK(store().UpsertSelectedAudio(user_, items[1].ID, "embedded:1"));
  // Returns the deletion time, empty when NULL, and the update time as text. It uses SQL because
  // GetMediaByID does not find trashed rows. The row check is an EXPECT, as GoogleTest's ASSERT
  // macros cannot be used in a function that returns a value.
  auto deleted_at = [&](uint64_t id) {
    auto r = pool_->Exec("SELECT deleted_at::text, updated_at::text FROM media_items WHERE id = $1", {id});
    EXPECT_TRUE(r && r->size() == 1);
    return std::pair{(*r)[0][0].is_null() ? "" : (*r)[0][0].as<std::string>(), (*r)[0][1].as<std::string>()};
  };
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[0].ID}));
  auto first = deleted_at(items[0].ID);
  ASSERT_FALSE(first.first.empty());
  // Mixes a trashed row with a live one: the live one is trashed, and the other keeps both its
  // deletion time and its update time, since the whole pair is compared.
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[0].ID, items[1].ID}));
  EXPECT_EQ(deleted_at(items[0].ID), first) << "a second soft delete keeps the first time";
  auto get = store().GetMediaByID(user_, items[0].ID);
  EXPECT_FALSE(get);
  EXPECT_TRUE(get.error().Is(kErrRecordNotFound));

  // Another user's ids change nothing.
  ASSERT_OK(store().RestoreMediaByIDs(NewUser(), {items[0].ID}));
  EXPECT_FALSE(deleted_at(items[0].ID).first.empty());

  auto live_before = deleted_at(items[2].ID);
  ASSERT_OK(store().RestoreMediaByIDs(user_, {items[0].ID, items[2].ID}));
  EXPECT_EQ(deleted_at(items[0].ID).first, "");
  EXPECT_EQ(deleted_at(items[2].ID).first, "");
  EXPECT_NE(deleted_at(items[2].ID).second, live_before.second) << "a live row only gets a new update time";

  // The restored video and the directory are listed; the second video is still in the trash and
  // stays out.
  ASSERT_OK_AND_ASSIGN(auto others, store().ListOtherMediaItems(user_));
  EXPECT_EQ(IDs(others), (std::vector<uint64_t>{items[0].ID, items[2].ID}));

  // The item is in the trash at this point, so permanent deletion has to reach trashed rows as
  // well.
  ASSERT_OK(store().DeleteMediaByIDs(user_, {items[1].ID}));
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(user_));
  EXPECT_EQ(count, 2);
  ASSERT_OK_AND_ASSIGN(auto state, store().FindMediaState(user_, items[1].ID));
  EXPECT_FALSE(state.has_value()) << "the state goes with its item";

  // An empty id list succeeds and must not be taken to mean every row: the first item is still
  // found after the move below.
  for (auto status : {store().SoftDeleteMediaByIDs(user_, {}), store().RestoreMediaByIDs(user_, {}),
                      store().DeleteMediaByIDs(user_, {}), store().HardDeleteMediaRecordsByIDs(user_, {})}) {
    EXPECT_TRUE(status);
  }
  ASSERT_OK(store().UpdateMediaParentID(user_, items[0].ID, items[2].ID));
  ASSERT_OK_AND_ASSIGN(auto moved, store().GetMediaByID(user_, items[0].ID));
  EXPECT_EQ(moved.ParentID, items[2].ID);
  ASSERT_OK(store().DeleteAllMediaItems(user_));
  ASSERT_OK_AND_ASSIGN(auto left, store().CountAllMediaItems(user_));
  EXPECT_EQ(left, 0);
}

TEST_F(StoreWritesTest, WithTxRollsBackOnErrorAndNests) {
  auto status = store().WithTx([&](Store& tx) -> util::Status {
    std::vector<MediaItem> items{Item(domain::kMediaItemTypeVideo, "x")};
    if (auto s = tx.CreateMediaBatch(items); !s) return s;
    // The outer function returns the inner error as its own result, so the row inserted before it
    // is rolled back too, and the message reaches the caller unchanged.
    return tx.WithTx([](Store&) -> util::Status { return util::Fail("boom"); });
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "boom");
  ASSERT_OK_AND_ASSIGN(auto count, store().CountAllMediaItems(user_));
  EXPECT_EQ(count, 0);
}

TEST_F(StoreWritesTest, InnerWithTxFailureUndoesOnlyItsOwnRows) {
  MediaItem existing = Insert(Item(domain::kMediaItemTypeVideo, "existing"));
  struct Case {
    const char* name;
    std::function<util::Status(Store&)> inner;
  };
  // The two cases fail in different ways. In the first, every statement succeeds and only the
  // returned error asks for the undo. In the second, PostgreSQL itself rejects a statement and
  // refuses further ones in the transaction until it is rolled back, at least to a savepoint.
  const Case cases[] = {
      {"error returned after a write",
       [&](Store& tx) -> util::Status {
         std::vector<MediaItem> items{Item(domain::kMediaItemTypeVideo, "inner")};
         if (auto s = tx.CreateMediaBatch(items); !s) return s;
         return util::Fail("inner gives up");
       }},
      {"failed statement after a write",
       [&](Store& tx) -> util::Status {
         std::vector<MediaItem> items{Item(domain::kMediaItemTypeVideo, "inner")};
         if (auto s = tx.CreateMediaBatch(items); !s) return s;
         std::vector<MediaItem> duplicate{Item(domain::kMediaItemTypeVideo, "inner duplicate")};
         duplicate[0].ID = existing.ID;
         return tx.CreateMediaBatch(duplicate);
       }},
  };
  for (const Case& c : cases) {
    auto status = store().WithTx([&](Store& tx) -> util::Status {
      std::vector<MediaItem> before{Item(domain::kMediaItemTypeVideo, "outer before")};
      if (auto s = tx.CreateMediaBatch(before); !s) return s;
      // The failure is checked but not returned, which is what lets the outer transaction carry on
      // and commit.
      EXPECT_FALSE(tx.WithTx(c.inner)) << c.name;
      // The transaction goes on after the inner failure.
      std::vector<MediaItem> after{Item(domain::kMediaItemTypeVideo, "outer after")};
      if (auto s = tx.CreateMediaBatch(after); !s) return s;
      // A nested call that succeeds after a failed one must keep its row when the outer
      // transaction commits.
      return tx.WithTx([&](Store& inner) -> util::Status {
        std::vector<MediaItem> kept{Item(domain::kMediaItemTypeVideo, "inner kept")};
        return inner.CreateMediaBatch(kept);
      });
    });
    ASSERT_OK(status);
    auto titles = pool_->Exec("SELECT title FROM media_items WHERE user_id = $1 ORDER BY id", {user_});
    ASSERT_TRUE(titles);
    std::vector<std::string> got;
    for (const auto& row : *titles) got.push_back(row[0].as<std::string>());
    // Ids rise with insertion, so ordering by id gives the order of the writes; neither "inner"
    // nor "inner duplicate" may appear.
    EXPECT_EQ(got, (std::vector<std::string>{"existing", "outer before", "outer after", "inner kept"})) << c.name;
    // Clears the rows of this case for the next one. The existing row has to stay, because the
    // second case needs its id for the duplicate key and both cases expect its title first.
    ASSERT_TRUE(pool_->Exec("DELETE FROM media_items WHERE user_id = $1 AND id <> $2", {user_, existing.ID}));
  }
}

}  // namespace store_writes_test_cc
}  // namespace
}  // namespace media::store
