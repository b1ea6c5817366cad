// Which folders a pass reports as listing nothing, and what it says of the
// files it holds there.
#include "medialib/scan/gone_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "medialib/scan/errors.h"

namespace medialib::scan {
namespace {
namespace gone_files_test_cc {

using media::domain::MediaItem;

// This is 2023-11-14T22:13:20Z, the base of the dates in the messages below.
const util::SysTime kHeld = util::SysTime(std::chrono::seconds(1700000000));
// An hour later than kHeld, so a result shows which of the two times was taken.
const util::SysTime kNow = kHeld + std::chrono::hours(1);

// Without a gone time the row stands for a file still shown.
MediaItem Row(uint64_t id, std::string path, std::optional<util::SysTime> gone, std::string type = "Movie") {
  MediaItem row;
  row.ID = id;
  row.Path = std::move(path);
  row.ItemType = std::move(type);
  row.GoneAt = gone;
  return row;
}

// The ids in held_now are rows the pass has just put on hold: their GoneAt is still empty and they
// count as held since kNow. In the first case the times are kHeld and kNow, and the earlier is
// reported. In "one purged" row 1 drops out, which leaves one file held since kNow.
TEST(EmptiedFoldersTest, FoldersWhoseEveryFileIsHeldAndWhatIsSaidOfThem) {
  struct Case {
    const char* name;
    std::vector<MediaItem> rows;
    std::set<uint64_t> held_now;
    std::set<uint64_t> purged;
    std::vector<std::string> walked;
    std::vector<EmptiedFolder> emptied;
  };
  const Case cases[] = {
      {"held before and by the pass",
       {Row(1, "/Lib/a.mkv", kHeld), Row(2, "/Lib/Sub/b.mkv", std::nullopt)},
       {2},
       {},
       {},
       {{"/Lib", 2, kHeld}}},
      {"a file still shown", {Row(1, "/Lib/a.mkv", kHeld), Row(2, "/Lib/b.mkv", std::nullopt)}, {}, {}, {}, {}},
      {"a file walked", {Row(1, "/Lib/a.mkv", kHeld)}, {}, {}, {"/Lib/new.mkv"}, {}},
      {"the rows purged by the pass are none",
       {Row(1, "/Lib/a.mkv", kHeld), Row(2, "/Lib/b.mkv", kHeld)},
       {},
       {1, 2},
       {},
       {}},
      {"one purged, one held by the pass",
       {Row(1, "/Lib/a.mkv", kHeld), Row(2, "/Lib/b.mkv", std::nullopt)},
       {2},
       {1},
       {},
       {{"/Lib", 1, kNow}}},
      {"series and seasons are no files", {Row(1, "/Lib/Show", std::nullopt, "Series")}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeptFile> walked;
    for (const std::string& path : c.walked) walked.push_back({path});
    // Only /Lib is asked about, so a file in /Lib/Sub counts towards it.
    EXPECT_EQ(FindEmptiedFolders({"/Lib"}, c.rows, c.held_now, c.purged, kNow, walked), c.emptied);
  }
}

TEST(EmptiedFoldersTest, TheErrorSaysHowManyFilesAreHeldAndUntilWhen) {
  // 30 days after kHeld is 2023-12-14 at the same time of day.
  util::Error one = EmptiedFoldersError({{"/Lib", 1, kHeld}}, std::chrono::hours(24 * 30));
  EXPECT_EQ(one.message(),
            "folder lists no files, its 1 file is held until 2023-12-14T22:13:20Z (kept for 30 days): /Lib");
  EXPECT_TRUE(one.Is(kErrFolderEmptied));
  // The files add up to 2 + 1 + 1 + 3 = 7. The date is that of the earliest hold, kHeld plus 30
  // seconds, although three folders are held since kNow. Three folders are named and the fourth is
  // counted.
  util::Error several = EmptiedFoldersError({{"/a", 2, kNow}, {"/b", 1, kHeld}, {"/c", 1, kNow}, {"/d", 3, kNow}},
                                            std::chrono::seconds(30));
  EXPECT_EQ(
      several.message(),
      "folders list no files, their 7 files are held until 2023-11-14T22:13:50Z (kept for 30 seconds): /a, /b, /c "
      "and 1 more");
}

}  // namespace gone_files_test_cc
}  // namespace
}  // namespace medialib::scan
