/*
 * Checks against the database that media item and user state rows survive a round trip column by
 * column. Rows are written through the store or the table's own insert statement, read back, and
 * compared whole with the table description as the guide.
 */
#include "media/store/item_row.h"

#include <gtest/gtest.h>

#include <chrono>

#include "catalogue_fixture.h"
#include "full_item.h"
#include "support/whole_row.h"

namespace media::testing {
namespace {
namespace item_row_test_cc {

using domain::MediaItem;
using domain::MediaUserState;
using std::chrono::microseconds;

class ItemRowTest : public CatalogueTest {
 protected:
  MediaItem FullItem(int n) const { return FullMediaItem(n, user_); }

  // A row that is not found or cannot be scanned fails the check and yields an empty item, so the
  // caller goes on to its own comparison.
  MediaItem ReadBack(uint64_t id) {
    auto rows = pool_->Exec("SELECT " + store::ItemColumns() + " FROM media_items WHERE id = $1", {id});
    EXPECT_TRUE(rows && rows->size() == 1);
    if (!rows || rows->size() != 1) return {};
    auto item = store::ScanMediaItem((*rows)[0]);
    EXPECT_TRUE(item) << (item ? "" : item.error().message());
    return item.value_or(MediaItem{});
  }
};

TEST_F(ItemRowTest, InsertAndUpdateWriteEveryColumnThatTheReaderReads) {
  std::vector<MediaItem> items{FullItem(0)};
  ASSERT_TRUE(store().CreateMediaBatch(items));
  MediaItem inserted = items[0];
  ASSERT_NE(inserted.ID, 0u);
  testsupport::ExpectWholeRow(store::ItemTable(), inserted, ReadBack(inserted.ID));

  // A row with other values takes over the stored id, so an update that skips a column leaves the
  // old value there to be noticed.
  MediaItem changed = FullItem(1);
  changed.ID = inserted.ID;
  ASSERT_TRUE(store().UpdateMediaIncludingDeleted(changed));
  testsupport::ExpectWholeRow(store::ItemTable(), changed, ReadBack(inserted.ID));
}

TEST_F(ItemRowTest, StateRowIsWrittenAndReadWhole) {
  MediaItem item = Insert(Item("Movie", "Film", "/Films/Film.mkv"));
  MediaUserState state;
  // Each time has its own second and microsecond, which exposes swapped columns and lost
  // fractions.
  state.CreatedAt = At(1'600'000'000) + microseconds(1);
  state.UpdatedAt = At(1'600'000'001) + microseconds(2);
  state.UserID = user_;
  state.MediaItemID = item.ID;
  state.ProgressSeconds = 1234;
  state.SelectedSubtitleID = "off";
  state.SelectedAudioID = "embedded:1";
  state.LastWatchedAt = At(1'600'000'002) + microseconds(3);
  state.CompletedAt = At(1'600'000'003) + microseconds(4);
  state.FavoriteAt = At(1'600'000'004) + microseconds(5);

  db::Params params;
  auto id =
      pool_->Exec(store::StateTable().InsertSql(std::span(&state, 1), db::BindTo(params)) + " RETURNING id", params);
  ASSERT_TRUE(id) << id.error().message();
  // The id comes from the database, so it is copied in before the whole rows are compared.
  state.ID = (*id)[0][0].as<uint64_t>();

  auto read = store().FindMediaState(user_, item.ID);
  ASSERT_TRUE(read && *read) << (read ? "no state" : read.error().message());
  testsupport::ExpectWholeRow(store::StateTable(), state, **read);
}

}  // namespace item_row_test_cc
}  // namespace
}  // namespace media::testing
