#include "media/store/item_row.h"

#include <gtest/gtest.h>

#include <chrono>

#include "catalogue_fixture.h"
#include "support/whole_row.h"

namespace media::testing {
namespace {
namespace item_row_test_cc {

using domain::MediaItem;
using domain::MediaUserState;
using std::chrono::microseconds;

class ItemRowTest : public CatalogueTest {
 protected:
  // Every column of a media_items row set, none to its default; `n` varies
  // each value so that a second row differs from the first in every column.
  MediaItem FullItem(int n) const {
    MediaItem item;
    item.CreatedAt = At(1'600'000'000 + n) + microseconds(123'456);
    item.UpdatedAt = At(1'600'000'100 + n) + microseconds(654'321);
    item.DeletedAt = At(1'600'000'200 + n) + microseconds(7);
    item.UserID = user_;
    item.Path = "/Films/Film " + std::to_string(n) + ".mkv";
    item.ParentID = 40 + n;
    item.FileSize = 5'000'000'000 + n;
    item.ItemType = n == 0 ? "Movie" : "Episode";
    item.Title = "Title " + std::to_string(n);
    item.OriginalTitle = "Original " + std::to_string(n);
    item.Overview = "Overview " + std::to_string(n);
    item.Genres = {"Drama", "Genre " + std::to_string(n)};
    item.Regions = {"US", n == 0 ? "CN" : "JP"};
    item.Adult = true;
    item.Language = n == 0 ? "en" : "ja";
    item.ContentRating = "PG-" + std::to_string(13 + n);
    item.ProductionYear = 1999 + n;
    item.DurationSeconds = 5400 + n;
    item.VoteAverage = 7.25 + n;
    item.TmdbID = std::to_string(100 + n);
    item.ReleaseDate = "1999-03-0" + std::to_string(1 + n);
    item.ParentTmdbID = std::to_string(200 + n);
    item.TopTmdbID = std::to_string(300 + n);
    item.AirDate = "2001-02-0" + std::to_string(1 + n);
    item.SeasonNumber = 2 + n;
    item.EpisodeNumber = 5 + n;
    item.SeasonEpisodeCount = 12 + n;
    item.Poster = "https://image.example/p" + std::to_string(n) + ".jpg";
    item.Backdrop = "https://image.example/b" + std::to_string(n) + ".jpg";
    item.Casts = {{.TmdbID = std::to_string(7 + n), .Name = "Name", .Popularity = 1.5 + n, .Order = 3 + n}};
    item.VideoTracks = {{.ID = "embedded:0",
                         .TrackID = "1",
                         .Source = "embedded",
                         .Format = "h264",
                         .Profile = "High",
                         .Width = 1920 + n,
                         .Height = 1080,
                         .Bitrate = 8'000'000,
                         .FrameRate = 23.976,
                         .ColorDepth = 10,
                         .DynamicRange = "HDR10"}};
    item.AudioTracks = {{.ID = "embedded:1",
                         .TrackID = "2",
                         .Source = "embedded",
                         .Format = "aac",
                         .Language = "en",
                         .Title = "Stereo " + std::to_string(n)}};
    item.Subtitles = {{.ID = "external:/Films/Film.srt",
                       .TrackID = "3",
                       .Source = "external",
                       .Path = "/Films/Film.srt",
                       .Format = "srt",
                       .Language = "zh",
                       .Title = "Chinese " + std::to_string(n)}};
    item.FileModTime = At(1'500'000'000 + n) + microseconds(999'999);
    item.FileDevice = 2049 + n;
    item.FileInode = 131'072 + n;
    item.ManualMatch = true;
    return item;
  }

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

  MediaItem changed = FullItem(1);
  changed.ID = inserted.ID;
  ASSERT_TRUE(store().UpdateMediaIncludingDeleted(changed));
  testsupport::ExpectWholeRow(store::ItemTable(), changed, ReadBack(inserted.ID));
}

TEST_F(ItemRowTest, StateRowIsWrittenAndReadWhole) {
  MediaItem item = Insert(Item("Movie", "Film", "/Films/Film.mkv"));
  MediaUserState state;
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
  state.ID = (*id)[0][0].as<uint64_t>();

  auto read = store().FindMediaState(user_, item.ID);
  ASSERT_TRUE(read && *read) << (read ? "no state" : read.error().message());
  testsupport::ExpectWholeRow(store::StateTable(), state, **read);
}

}  // namespace item_row_test_cc
}  // namespace
}  // namespace media::testing
