// What a pass records of its library's disks and how it tells one disk from
// another: the record kept whatever the walk could not see, disks found
// again at another point, disks without an identity told by their files
// alone, and the serials of FAT, exFAT and NTFS volumes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/mount_record.h"
#include "medialib/scan/unmounted_shares.h"
#include "medialib/scan/volume_serial.h"

namespace medialib::scan {
namespace {
namespace disk_guard_test_cc {

using media::domain::MediaItem;

const util::SysTime kTime = util::SysTime(std::chrono::seconds(1700000000));

// The size and time equal those WalkWith gives its files, so a row and a walked file at the same
// path agree on both. With held, GoneAt is set: the row is kept for a file already found gone.
MediaItem Film(const std::string& path, bool held = false) {
  MediaItem row;
  row.Path = path;
  row.ItemType = "Movie";
  row.FileSize = 100;
  row.FileModTime = kTime;
  if (held) row.GoneAt = kTime;
  return row;
}

// A walk of /Lib that found the mount points of `file_systems`.
ScanResult WalkWith(const std::map<std::string, std::string>& file_systems, const std::vector<std::string>& files = {},
                    const std::vector<std::string>& unreadable = {}) {
  ScanResult walk;
  walk.DirPath = "/Lib";
  // A std::map is read in key order, so MountPoints comes out sorted whatever order a test wrote:
  // /Lib/New lands before /Lib/Swapped in the first test although it is written after it.
  for (const auto& [point, fs] : file_systems) {
    walk.MountPoints.push_back(point);
    // An empty identity stands for a mount point found without one: it is listed in MountPoints
    // but has no entry in MountFileSystems.
    if (!fs.empty()) walk.MountFileSystems.emplace(point, fs);
  }
  for (const std::string& file : files) walk.Files.push_back({file, {100, kTime, {}, 7, 11, 40}});
  walk.UnreadableEntries = unreadable;
  return walk;
}

// The new record merges the old one with what the walk found. A point the walk found takes its new
// identity, unless it is named as replaced; a point not found is kept if it lies under an
// unreadable folder or is passed as away, and dropped otherwise.
TEST(MountRecordTest, KeepsWhatTheWalkCouldNotSeeAndTheFirstDiskOfAReplacedPoint) {
  domain::RecordedMountIds recorded;
  recorded.Boot = "boot-1";
  // /Lib/Swapped has an identity but no mount id here, and the walk gives it none either, so it is
  // missing from the expected ids of both cases.
  recorded.Ids = {{"/Lib/A", 1}, {"/Lib/Hidden/B", 2}, {"/Lib/Away", 3}, {"/Lib/Gone", 4}};
  recorded.FileSystems = {{"/Lib/A", "uuid:a"},
                          {"/Lib/Hidden/B", "uuid:b"},
                          {"/Lib/Away", "uuid:c"},
                          {"/Lib/Gone", "uuid:d"},
                          {"/Lib/Swapped", "uuid:e"}};
  const std::vector<std::string> points = {"/Lib/A", "/Lib/Hidden/B", "/Lib/Away", "/Lib/Gone", "/Lib/Swapped"};
  // /Lib/Hidden is unreadable, so not finding /Lib/Hidden/B proves nothing and its entry has to
  // survive. /Lib/Gone has no such excuse.
  ScanResult walk = WalkWith({{"/Lib/A", "uuid:a2"}, {"/Lib/Swapped", "uuid:other"}, {"/Lib/New", "vol:exfat:1:/"}}, {},
                             {"/Lib/Hidden"});
  walk.MountIds = {{"/Lib/A", 10}, {"/Lib/New", 11}};

  struct Case {
    const char* name;
    std::string boot;
    std::vector<std::string> replaced;
    std::map<std::string, std::string> file_systems;
    std::map<std::string, uint64_t> ids;
  };
  const Case cases[] = {
      {"the same run of the kernel",
       "boot-1",
       {"/Lib/Swapped"},
       {{"/Lib/A", "uuid:a2"},
        {"/Lib/Swapped", "uuid:e"},
        {"/Lib/New", "vol:exfat:1:/"},
        {"/Lib/Hidden/B", "uuid:b"},
        {"/Lib/Away", "uuid:c"}},
       {{"/Lib/A", 10}, {"/Lib/New", 11}, {"/Lib/Hidden/B", 2}, {"/Lib/Away", 3}}},
      {"after a restart, and the swapped point accepted",
       "boot-2",
       {},
       {{"/Lib/A", "uuid:a2"},
        {"/Lib/Swapped", "uuid:other"},
        {"/Lib/New", "vol:exfat:1:/"},
        {"/Lib/Hidden/B", "uuid:b"},
        {"/Lib/Away", "uuid:c"}},
       {{"/Lib/A", 10}, {"/Lib/New", 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MountRecord next = NextMountRecord(points, recorded, walk, {"/Lib/Away"}, c.replaced, c.boot);
    // The walk's points in its order, then those it could not see or that are away; /Lib/Gone is forgotten.
    EXPECT_EQ(next.Points,
              (std::vector<std::string>{"/Lib/A", "/Lib/New", "/Lib/Swapped", "/Lib/Hidden/B", "/Lib/Away"}));
    // While /Lib/Swapped counts as replaced, uuid:e of its first disk stays on record, so the swap
    // can still be seen later. With an empty replaced list uuid:other takes its place. /Lib/A was
    // never named as replaced and goes from uuid:a to uuid:a2 in both cases.
    EXPECT_EQ(next.Ids.FileSystems, c.file_systems);
    // Mount ids hold for one run of the kernel. Ids 2 and 3 of the unseen points are carried over
    // when both boots are boot-1, and dropped under boot-2, where just the ids 10 and 11 read by
    // this walk remain.
    EXPECT_EQ(next.Ids.Ids, c.ids);
    EXPECT_EQ(next.Ids.Boot, c.boot);
  }
}

// A move needs the recorded identity at exactly one point that is not on record, and no longer at
// its old one. Two finds of uuid:a, or one at /Lib/Other, leave it open which point is meant, so
// nothing is reported.
TEST(MovedMountsTest, TheSameDiskAtAPointNotRecordedIsAMove) {
  domain::RecordedMountIds recorded;
  recorded.Boot = "boot-1";
  recorded.FileSystems = {{"/Lib/USB", "uuid:a"}, {"/Lib/Other", "uuid:b"}};
  struct Case {
    const char* name;
    std::map<std::string, std::string> now;
    std::map<std::string, std::string> moved;
  };
  const Case cases[] = {
      {"mounted elsewhere", {{"/Lib/USB1", "uuid:a"}}, {{"/Lib/USB", "/Lib/USB1"}}},
      {"another disk elsewhere", {{"/Lib/USB1", "uuid:z"}}, {}},
      {"at a recorded point of its own", {{"/Lib/Other", "uuid:a"}}, {}},
      {"at two points at once", {{"/Lib/USB1", "uuid:a"}, {"/Lib/USB2", "uuid:a"}}, {}},
      {"still at its point", {{"/Lib/USB", "uuid:a"}, {"/Lib/USB1", "uuid:a"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is of boot-1 and the pass of boot-2, with no mount ids set: the move is told by
    // file system identity alone, which outlasts a restart.
    EXPECT_EQ(FindMovedMounts({"/Lib/USB", "/Lib/Other"}, recorded, WalkWith(c.now), "boot-2"), c.moved);
  }
}

// A disk without an identity counts as replaced when the point can be read and none of its shown
// rows has its file there. A held row is no evidence, as its file was gone before, and an
// unreadable point allows no verdict. An identity that appears for the first time is no sign of a
// swap either.
TEST(ReplacedSharesTest, DisksWithoutAnIdentityAreToldByTheirFiles) {
  const std::string film = "/Lib/Stick/a.mkv";
  struct Case {
    const char* name;
    std::map<std::string, std::string> recorded;  // identities recorded
    std::map<std::string, std::string> now;       // found by the walk
    std::vector<std::string> walked;
    std::vector<MediaItem> rows;
    std::vector<std::string> unreadable;
    std::vector<std::string> replaced;
  };
  const std::map<std::string, std::string> unknown = {{"/Lib/Stick", ""}};
  const Case cases[] = {
      {"no identity, the first disk's file found", {}, unknown, {film}, {Film(film)}, {}, {}},
      {"no identity, none of its files found", {}, unknown, {}, {Film(film)}, {}, {"/Lib/Stick"}},
      {"no identity, only a held row left", {}, unknown, {}, {Film(film, true)}, {}, {}},
      {"no identity, a share that does not answer", {}, unknown, {}, {Film(film)}, {"/Lib/Stick"}, {}},
      {"none recorded, one found now", {}, {{"/Lib/Stick", "vol:1"}}, {}, {Film(film)}, {}, {}},
      {"identified on both sides", {{"/Lib/Stick", "vol:1"}}, {{"/Lib/Stick", "vol:1"}}, {}, {Film(film)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult walk = WalkWith(c.now, c.walked, c.unreadable);
    // Candidates come from two searches, by identity and by the lack of one. FindReplacedShares
    // then decides between them using rows and walked files, so a case can pass through either
    // search and still end with nothing replaced.
    std::vector<std::string> candidates = FindRemountedPoints(c.recorded, walk);
    for (const std::string& point : FindUnidentifiedPoints({"/Lib/Stick"}, c.recorded, walk)) {
      candidates.push_back(point);
    }
    EXPECT_EQ(FindReplacedShares(candidates, c.rows, walk), c.replaced);
  }
}

TEST(UnmountedSharesTest, APointAboveTheLibraryIsTheLibrarys) {
  ScanResult walk = WalkWith({});
  // The walk found no mount points, so each of the three is missing from it. /Disk counts because
  // the library lies below it, /Disk/Films/USB because it lies inside, and /Other does neither.
  walk.DirPath = "/Disk/Films";
  EXPECT_EQ(FindUnmountedShares({"/Disk", "/Other", "/Disk/Films/USB"}, walk),
            (std::vector<std::string>{"/Disk", "/Disk/Films/USB"}));
}

TEST(VolumeSerialTest, ReadsTheSerialOfFatExfatAndNtfsBootSectors) {
  auto sector = [](std::initializer_list<std::pair<size_t, std::string>> parts) {
    std::string bytes(512, '\0');
    // The text overwrites as many bytes as it is long, so the sector stays at 512 bytes and later
    // offsets do not shift.
    for (const auto& [at, text] : parts) bytes.replace(at, text.size(), text);
    return bytes;
  };
  // Stored with the lowest byte first, so the bytes 97 f8 e6 fb read as fbe6f897. NTFS has eight
  // bytes at offset 72; the same four twice give fbe6f897fbe6f897.
  const std::string serial = "\x97\xf8\xe6\xfb";
  struct Case {
    const char* name;
    std::string sector;
    std::optional<std::string> serial;
  };
  // For FAT the serial counts only behind the byte 0x29: at 38 with the serial from 39 in FAT16,
  // at 66 with the serial from 67 in FAT32. Without that byte the result is nullopt, even though
  // the serial and the type text are in place. The last case has the exFAT name but is too short
  // to reach a serial.
  const Case cases[] = {
      {"exFAT", sector({{3, "EXFAT   "}, {100, serial}}), "exfat:fbe6f897"},
      {"FAT32", sector({{3, "mkfs.fat"}, {66, "\x29"}, {67, serial}, {82, "FAT32   "}}), "fat:fbe6f897"},
      {"FAT16", sector({{3, "mkfs.fat"}, {38, "\x29"}, {39, serial}, {54, "FAT16   "}}), "fat:fbe6f897"},
      {"FAT16 without the extended signature", sector({{39, serial}, {54, "FAT16   "}}), std::nullopt},
      {"NTFS", sector({{3, "NTFS    "}, {72, serial + serial}}), "ntfs:fbe6f897fbe6f897"},
      {"ext4", sector({{3, "whatever"}}), std::nullopt},
      {"a short read", "EXFAT   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VolumeSerialInBootSector(c.sector), c.serial);
  }
}

}  // namespace disk_guard_test_cc
}  // namespace
}  // namespace medialib::scan
