/*
 * Pins down how a media row is stripped back to a plain video and which input a manual scrape
 * accepts. One rewrite resets a row in place and keeps what is known of its file; the other builds
 * a base for a new scrape and clears the probed values too. One test checks chosen fields by hand,
 * another walks the table's writable columns and sorts them into kept and cleared. The validators
 * get good and bad values, and their messages and error ids are compared.
 */
#include "media/command/item_reset.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "full_item.h"
#include "media/command/manual_scrape_target.h"
#include "media/store/item_row.h"

namespace media::command {
namespace {
namespace item_reset_test_cc {

// Only the last extension is cut, so "a.b.mkv" gives "a.b", and a name that is all extension,
// ".mkv", gives an empty title. A trailing slash is dropped before the last segment is taken,
// while a path of slashes alone yields "/".
TEST(ItemResetTest, TitleFromPath) {
  std::pair<std::string, std::string> cases[] = {
      {"/TV/a.b.mkv", "a.b"}, {"/TV/.mkv", ""}, {"/clip", "clip"}, {"/dir/", "dir"}, {"", ""}, {"///", "/"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(MediaTitleFromPath(path), title) << path;
}

TEST(ItemResetTest, ResetKeepsIdentityAndFileFacts) {
  domain::MediaItem item;
  item.ID = 7;
  item.CreatedAt = util::SysTime(std::chrono::seconds(100));
  item.DeletedAt = util::SysTime(std::chrono::seconds(200));
  item.UserID = "u1";
  item.Path = "/TV/Show.S01E02.mkv";
  item.FileSize = 123;
  item.DurationSeconds = 1500;
  item.VideoTracks.resize(1);
  item.ItemType = "Episode";
  item.Title = "Pilot";
  item.TmdbID = "e1";
  item.ParentTmdbID = "s1";
  item.TopTmdbID = "t1";
  item.Genres = {"Drama"};
  item.ProductionYear = 2001;
  item.SeasonNumber = 1;
  item.EpisodeNumber = 2;
  item.ParentID = 9;

  // The reset works in place, so it gets a copy; the filled row stays as the yardstick and is the
  // input of the rescrape base below.
  domain::MediaItem reset = item;
  ResetMediaItemToVideo(reset);
  EXPECT_EQ(reset.ItemType, "Video");
  EXPECT_EQ(reset.Title, "Show.S01E02");
  EXPECT_EQ(reset.ParentID, 0u);
  EXPECT_TRUE(reset.TmdbID.empty() && reset.ParentTmdbID.empty() && reset.TopTmdbID.empty());
  EXPECT_TRUE(reset.Genres.empty());
  EXPECT_EQ(reset.ProductionYear, 0);
  EXPECT_EQ(reset.SeasonNumber + reset.EpisodeNumber, 0);
  EXPECT_EQ(reset.ID, 7u);
  EXPECT_EQ(reset.DeletedAt, item.DeletedAt);
  EXPECT_EQ(reset.DurationSeconds, 1500);
  EXPECT_EQ(reset.VideoTracks.size(), 1u);

  domain::MediaItem base = BuildRescrapeBaseItem(item);
  EXPECT_EQ(base.ID, 7u);
  EXPECT_EQ(base.CreatedAt, item.CreatedAt);
  EXPECT_EQ(base.DeletedAt, item.DeletedAt);
  EXPECT_EQ(base.FileSize, 123);
  // Duration and tracks set the two rewrites apart: the reset above kept 1500 and one track, the
  // base starts at 0 and none.
  EXPECT_EQ(base.DurationSeconds, 0);
  EXPECT_TRUE(base.VideoTracks.empty());
  EXPECT_EQ(base.Title, "Show.S01E02");
}

// The columns whose value a rewrite of the row keeps: the row's identity,
// its trash mark and, with `file`, the columns of its file.
std::set<std::string> KeptColumns(const db::RowTable<domain::MediaItem>& file) {
  std::set<std::string> kept = {"id", "created_at", "updated_at", "deleted_at", "user_id", "path"};
  for (const auto& c : file.columns()) kept.insert(c.name);
  return kept;
}

// Walks every column of the row, so that a column added to the record and
// the table and not to the rewrites fails here.
TEST(ItemResetTest, RewritesKeepTheRowsIdentityAndFileAndClearEveryOtherColumn) {
  // Every writable column outside the kept set has to be filled here with something other than
  // what the rewrite leaves. Otherwise it would compare equal, count as kept and fail the set
  // comparison.
  domain::MediaItem item = testing::FullMediaItem(0, "u1");
  item.ID = 7;
  // A rescrape starts from the file on disk and probes it again, so its
  // base keeps the file's identity and clears what the probe reads.
  const auto file_identity = store::ItemTable().Only({"file_size", "file_mod_time", "file_device", "file_inode"});
  struct Case {
    std::string name;
    std::function<domain::MediaItem(const domain::MediaItem&)> rewrite;
    std::set<std::string> kept;
  } cases[] = {
      {"reset to a plain video",
       [](domain::MediaItem row) {
         ResetMediaItemToVideo(row);
         return row;
       },
       KeptColumns(store::ItemFileFacts())},
      {"rescrape base", [](const domain::MediaItem& row) { return BuildRescrapeBaseItem(row); },
       KeptColumns(file_identity)},
  };
  const domain::MediaItem empty;
  for (const auto& c : cases) {
    domain::MediaItem rewritten = c.rewrite(item);
    std::set<std::string> kept;
    for (const auto& column : store::ItemTable().columns()) {
      if (column.role == decltype(column.role)::kReadOnly) continue;  // no rewrite writes it
      auto value = column.write(rewritten).text();
      if (value == column.write(item).text()) {
        kept.insert(column.name);
      } else if (column.name != "item_type" && column.name != "title") {
        // Type and title are exempt, since the rewrites give them new values rather than empty
        // ones; both are checked by value after the loop.
        EXPECT_EQ(value, column.write(empty).text()) << c.name << ": " << column.name << " is neither kept nor cleared";
      }
    }
    // The sets must match both ways: a missing name is a fact that was lost, an extra one is old
    // metadata that survived.
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(rewritten.ItemType, "Video") << c.name;
    EXPECT_EQ(rewritten.Title, "Film 0") << c.name;
  }
}

// Spaces around the id are trimmed, but the error quotes the input untrimmed, so an input of two
// spaces ends the message with two spaces. The twenty-digit value does not fit a 64-bit integer.
TEST(ManualScrapeTargetTest, TMDBIDs) {
  auto ok = ValidateManualScrapeTMDBID("movie", " 603 ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "603");
  for (std::string bad : {"tt0133093", "", "  ", "-1", "6 03", "99999999999999999999"}) {
    auto got = ValidateManualScrapeTMDBID("movie", bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_TRUE(got.error().Is(kErrInvalidManualScrapeTarget));
    EXPECT_EQ(got.error().message(), "invalid manual scrape target: invalid movie tmdb id: " + bad);
  }
  EXPECT_TRUE(ValidateManualScrapeTMDBID("series", "0"));
}

// A binding is a pair of media id and episode number. The season is judged before the list, so
// season -2 with no bindings reports the season and not the empty list.
TEST(ManualScrapeTargetTest, Bindings) {
  struct Case {
    int season;
    std::vector<ManualScrapeTVBinding> bindings;
    std::string error;
    const util::ErrorId* id;
  } cases[] = {
      {1, {{5, 1}, {6, 2}}, "", nullptr},
      {0, {{5, 1}}, "invalid season number: 0", nullptr},
      {-2, {}, "invalid season number: -2", nullptr},
      {1, {}, "manual scrape bindings is empty", &kErrManualScrapeBindingsEmpty},
      {1, {{5, 1}, {0, 2}}, "invalid media id: 0", nullptr},
      {1, {{5, 0}}, "invalid episode number: 0", nullptr},
      {1, {{5, 1}, {5, 2}}, "duplicate manual scrape media: 5", &kErrDuplicateManualScrapeMedia},
      {1, {{5, 1}, {6, 1}}, "duplicate manual scrape episode: 1", &kErrDuplicateManualScrapeEpisode},
  };
  for (const auto& c : cases) {
    auto status = ValidateManualScrapeTVBindings(c.season, c.bindings);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().message();
      continue;
    }
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
    // A null id means that only the message is compared.
    if (c.id != nullptr) {
      EXPECT_TRUE(status.error().Is(*c.id)) << c.error;
    }
  }

  for (std::string type : {"Movie", "Video", "Episode"}) {
    domain::MediaItem item;
    item.ItemType = type;
    EXPECT_TRUE(ValidateManualScrapeSourceItem(item)) << type;
  }
  for (std::string type : {"Directory", "Season", "Series"}) {
    domain::MediaItem item;
    item.ItemType = type;
    auto status = ValidateManualScrapeSourceItem(item);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(kErrUnsupportedManualScrapeItemType));
    EXPECT_EQ(status.error().message(), "unsupported media item type for manual scrape: " + type);
  }
}

}  // namespace item_reset_test_cc
}  // namespace
}  // namespace media::command
