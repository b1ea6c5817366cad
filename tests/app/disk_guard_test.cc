// Disks swapped under a library, through the real binary and PostgreSQL on
// ext4, XFS and FUSE exFAT images on loop devices: a permanent delete
// removes no other disk's file, every disk is told from another whatever
// the walk could not read and wherever the library lies on it, the same
// disk at another point or on another device keeps its rows, and the
// library names the request that accepts a new disk.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/offline_library_fixture.h"
#include "support/loop_disk.h"

namespace app {
namespace {
namespace disk_guard_test_cc {

using testing::Eventually;
using testing::OfflineLibraryE2E;
using testing::PlaceVideo;
using testing::User;
using testsupport::LoopDisk;
namespace fs = std::filesystem;

constexpr char kFilm[] = "Fight Club (1999).mkv";

class DiskGuardE2E : public OfflineLibraryE2E {
 protected:
  // The answer of a command, or null when it did not answer 200.
  static util::Json Command(const std::string& method, const std::string& uid, const std::string& path,
                            const std::string& body = "") {
    auto res = Call(method, uid, path, body);
    EXPECT_TRUE(res && res->status == 200) << path << ": " << (res ? res->body : "no answer");
    if (!res || res->status != 200) return util::Json();
    return util::Json::parse(res->body);
  }
  // The behaviour events of the user's files removed or left by deletes.
  static std::vector<util::Json> FileDeletes(const std::string& uid) {
    std::vector<util::Json> events;
    std::ifstream in(logs_->path() + "/behavior.jsonl");
    for (std::string line; std::getline(in, line);) {
      util::Json event = util::Json::parse(line, nullptr, false);
      if (event.value("actorId", "") == uid && event.value("action", "") == "delete" &&
          event.value("resource", "") == "file") {
        events.push_back(event);
      }
    }
    return events;
  }
  static std::string ErrorOf(const util::Json& library) { return library.value("errorMessage", ""); }
  static std::string AnotherDisk(const std::string& point, const util::Json& library) {
    return fmt::format(
        "Scan failed: another disk is mounted at {}, the items of the first are kept; "
        "POST /medialib/{}/scan?acceptDisk=true accepts it",
        point, library["id"].dump());
  }
  // Makes the disk of `kind` at `target`, or says why it cannot be.
  static std::string MakeDisk(LoopDisk& disk, const std::string& target) {
    fs::create_directories(target);
    return disk.Make(target);
  }
};

TEST_F(DiskGuardE2E, APermanentDeleteLeavesTheFilesOfAnotherDiskAtTheRowsPaths) {
  testsupport::TempDir images;
  const std::string uid = "delete-other-disk";
  const std::string point = Home(uid) + "/Vid/USB";
  LoopDisk first(images.path() + "/a.img");
  LoopDisk second(images.path() + "/b.img");
  if (std::string error = MakeDisk(second, images.path() + "/b"); !error.empty()) {
    GTEST_SKIP() << "an ext4 image cannot be mounted on a loop device here: " << error;
  }
  // The other disk holds other films under the same names.
  const std::string trashed = "/Vid/USB/Night Ride (2010).mkv";
  PlaceVideo(images.path() + "/b/" + kFilm, "sdr_h264.mp4");
  PlaceVideo(images.path() + "/b/Night Ride (2010).mkv", "sdr_h264.mp4");
  second.Unmount();
  ASSERT_EQ(MakeDisk(first, point), "");
  const std::string film = std::string("/Vid/USB/") + kFilm;
  const std::string local = "/Vid/Local/VID_20240101_111111.mp4";
  PlaceVideo(Home(uid) + film, "feature.mkv");
  PlaceVideo(Home(uid) + trashed, "feature.mkv");
  PlaceVideo(Home(uid) + local, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Vid"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) && IdAt(uid, trashed) && IdAt(uid, local); }))
      << service_->Output();
  const util::Json library = WaitStatus(uid, "Idle");
  const std::string id = library["id"].dump();

  first.Unmount();
  ASSERT_EQ(second.Mount(point), "");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  EXPECT_EQ(ErrorOf(WaitStatus(uid, "Error")), AnotherDisk("/Vid/USB", library));

  // By id, and through the trash.
  const uint64_t film_id = IdAt(uid, film);
  const uint64_t local_id = IdAt(uid, local);
  const uint64_t trashed_id = IdAt(uid, trashed);
  util::Json deleted =
      Command("POST", uid, "/media/batch/permanent-delete", fmt::format(R"({{"ids":[{},{}]}})", film_id, local_id));
  EXPECT_EQ(deleted["count"], 2) << deleted.dump();
  EXPECT_EQ(deleted["keptFiles"], util::Json::array({film})) << deleted.dump();
  ASSERT_FALSE(Command("POST", uid, "/media/batch/delete", fmt::format(R"({{"ids":[{}]}})", trashed_id)).is_null());
  util::Json cleared = Command("DELETE", uid, "/media/trash");
  EXPECT_EQ(cleared["count"], 1) << cleared.dump();
  EXPECT_EQ(cleared["keptFiles"], util::Json::array({trashed})) << cleared.dump();

  EXPECT_TRUE(fs::exists(Home(uid) + film)) << "the other disk's film was deleted";
  EXPECT_TRUE(fs::exists(Home(uid) + trashed)) << "the other disk's film was deleted through the trash";
  EXPECT_FALSE(fs::exists(Home(uid) + local));
  EXPECT_EQ(RowsInTable({film_id, local_id, trashed_id}), 0);
  // Each file is named: the one removed and those left.
  const std::vector<util::Json> events = FileDeletes(uid);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["count"], 1);
  EXPECT_EQ(events[0]["attributes"]["paths"], util::Json::array({local}));
  EXPECT_EQ(events[0]["attributes"]["keptPaths"], util::Json::array({film}));
  EXPECT_EQ(events[1]["attributes"]["keptPaths"], util::Json::array({trashed}));
  EXPECT_TRUE(service_->WaitOutput("文件: " + local)) << service_->Output();
  second.Unmount();
}

// A row stored before file times were recorded is told from another
// stick's film of its size only by the stick the library found mounted.
TEST_F(DiskGuardE2E, WhileAnotherDiskIsMountedADeleteRemovesNoFileThere) {
  testsupport::TempDir images;
  const std::string uid = "delete-old-row";
  const std::string point = Home(uid) + "/Stick";
  LoopDisk first(images.path() + "/a.img", LoopDisk::kExfat);
  LoopDisk second(images.path() + "/b.img", LoopDisk::kExfat);
  if (std::string error = MakeDisk(second, images.path() + "/b"); !error.empty()) {
    GTEST_SKIP() << "a FUSE exFAT stick cannot be mounted here: " << error;
  }
  const std::string copy = images.path() + "/b/" + kFilm;
  PlaceVideo(copy, "feature.mkv");
  fs::last_write_time(copy,
                      std::chrono::floor<std::chrono::seconds>(fs::last_write_time(copy) - std::chrono::hours(24)));
  second.Unmount();
  ASSERT_EQ(MakeDisk(first, point), "");
  const std::string film = std::string("/Stick/") + kFilm;
  PlaceVideo(Home(uid) + film, "feature.mkv");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Stick"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0; })) << service_->Output();
  const util::Json library = WaitStatus(uid, "Idle");
  const uint64_t film_id = IdAt(uid, film);
  Sql(fmt::format("UPDATE media_items SET file_mod_time = NULL WHERE id = {}", film_id));

  first.Unmount();
  ASSERT_EQ(second.Mount(point), "");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + library["id"].dump() + "/scan"), 200);
  EXPECT_EQ(ErrorOf(WaitStatus(uid, "Error")), AnotherDisk("/Stick", library));
  util::Json deleted = Command("POST", uid, "/media/batch/permanent-delete", fmt::format(R"({{"ids":[{}]}})", film_id));
  EXPECT_EQ(deleted["keptFiles"], util::Json::array({film})) << deleted.dump();
  EXPECT_TRUE(fs::exists(Home(uid) + film)) << "the other stick's film was deleted";
  EXPECT_EQ(RowsInTable({film_id}), 0);
  second.Unmount();
}

// The walk meets an entry it cannot read (a path longer than the catalogue
// holds) on every pass, and the disk is mounted after the library's first
// pass: its point and identity are recorded still.
TEST_F(DiskGuardE2E, ADiskMountedLaterBesideAnUnreadableEntryIsToldFromAnother) {
  testsupport::TempDir images;
  const std::string uid = "guard-unreadable";
  const std::string point = Home(uid) + "/Lib/Disk";
  LoopDisk first(images.path() + "/a.img");
  LoopDisk second(images.path() + "/b.img");
  if (std::string error = MakeDisk(second, images.path() + "/b"); !error.empty()) {
    GTEST_SKIP() << "an ext4 image cannot be mounted on a loop device here: " << error;
  }
  PlaceVideo(images.path() + "/b/" + kFilm, "sdr_h264.mp4");
  second.Unmount();
  std::string deep = Home(uid) + "/Lib/Deep";
  for (int i = 0; i < 9; ++i) deep += "/" + std::string(240, static_cast<char>('a' + i));
  fs::create_directories(deep);
  fs::create_directories(point);
  PlaceVideo(Home(uid) + "/Lib/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Lib"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, "/Lib/Local/VID_20240101_111111.mp4") != 0; })) << service_->Output();
  const util::Json library = WaitStatus(uid, "Idle");
  const std::string id = library["id"].dump();

  ASSERT_EQ(first.Make(point), "");
  const std::string film = std::string("/Lib/Disk/") + kFilm;
  PlaceVideo(Home(uid) + film, "feature.mkv");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  const uint64_t film_id = IdAt(uid, film);
  SetStates(uid, film_id);
  const util::Json before = Item(uid, film_id);

  first.Unmount();
  ASSERT_EQ(second.Mount(point), "");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  EXPECT_EQ(ErrorOf(WaitStatus(uid, "Error")), AnotherDisk("/Lib/Disk", library));
  EXPECT_EQ(IdAt(uid, film), film_id) << "the first disk's film is held";

  second.Unmount();
  ASSERT_EQ(first.Mount(point), "");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return ErrorOf(Library(uid)).empty(); })) << service_->Output();
  EXPECT_EQ(Item(uid, film_id)["state"], before["state"]);
  first.Unmount();
}

TEST_F(DiskGuardE2E, DisksWithoutAStableIdAndLibrariesInsideADiskAreToldFromAnother) {
  struct Case {
    const char* user;
    LoopDisk::Kind kind;
    std::string disk;                    // below the home: the disk's mount point
    std::vector<std::string> libraries;  // below the home
  };
  const Case cases[] = {
      {"guard-exfat", LoopDisk::kExfat, "/Stick", {"/Stick"}},
      {"guard-inside", LoopDisk::kExt4, "/Disk", {"/Disk/Films", "/Disk/Shows"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    testsupport::TempDir images;
    const std::string uid = c.user;
    const std::string point = Home(uid) + c.disk;
    LoopDisk first(images.path() + "/a.img", c.kind);
    LoopDisk second(images.path() + "/b.img", c.kind);
    if (std::string error = MakeDisk(second, images.path() + "/b"); !error.empty()) {
      GTEST_SKIP() << "the disk cannot be mounted here: " << error;
    }
    for (const std::string& library : c.libraries) {
      PlaceVideo(images.path() + "/b" + library.substr(c.disk.size()) + "/" + kFilm, "sdr_h264.mp4");
    }
    second.Unmount();
    ASSERT_EQ(MakeDisk(first, point), "");
    std::vector<uint64_t> films;
    for (const std::string& library : c.libraries) {
      PlaceVideo(Home(uid) + library + "/" + kFilm, "feature.mkv");
      ASSERT_EQ(Send("POST", uid, "/medialib", fmt::format(R"({{"path":"{}"}})", library)), 200);
      ASSERT_TRUE(Eventually([&] { return IdAt(uid, library + "/" + kFilm) != 0; })) << service_->Output();
      WaitStatusAt(uid, library, "Idle");
      films.push_back(IdAt(uid, library + "/" + kFilm));
    }

    first.Unmount();
    ASSERT_EQ(second.Mount(point), "");
    for (size_t i = 0; i < c.libraries.size(); ++i) {
      const util::Json library = LibraryAt(uid, c.libraries[i]);
      ASSERT_EQ(Send("POST", uid, "/medialib/" + library["id"].dump() + "/scan"), 200);
      EXPECT_EQ(ErrorOf(WaitStatusAt(uid, c.libraries[i], "Error")), AnotherDisk(c.disk, library));
      EXPECT_EQ(IdAt(uid, c.libraries[i] + "/" + kFilm), films[i]) << "the first disk's film is held";
    }
    second.Unmount();
  }
}

// The same disk comes back elsewhere: mounted at another folder of the
// library, or as an XFS disk on another device (its file-system id follows
// the device) while its film was replaced by a new encode meanwhile.
TEST_F(DiskGuardE2E, TheSameDiskAtAnotherPointOrOnAnotherDeviceKeepsItsRows) {
  struct Case {
    const char* user;
    LoopDisk::Kind kind;
    std::string back_at;  // the disk's folder below the home when it comes back
    bool new_encode;
  };
  const Case cases[] = {
      {"same-disk-elsewhere", LoopDisk::kExt4, "/Videos/USB1", false},
      {"same-xfs-other-device", LoopDisk::kXfs, "/Videos/USB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    testsupport::TempDir images;
    const std::string uid = c.user;
    LoopDisk disk(images.path() + "/disk.img", c.kind);
    if (std::string error = MakeDisk(disk, Home(uid) + "/Videos/USB"); !error.empty()) {
      GTEST_SKIP() << "the disk cannot be mounted here: " << error;
    }
    const std::string film = std::string("/Videos/USB/") + kFilm;
    PlaceVideo(Home(uid) + film, "feature.mkv");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Videos"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0; })) << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t film_id = IdAt(uid, film);
    const int64_t device = testing::DeviceOf(Home(uid) + film);
    SetStates(uid, film_id);
    const util::Json before = Item(uid, film_id);

    disk.Unmount();
    // Another disk takes the loop device the first one left, so that it
    // comes back on another.
    LoopDisk other(images.path() + "/other.img");
    if (c.new_encode) {
      const std::string away = images.path() + "/away";
      fs::create_directories(away);
      ASSERT_EQ(disk.Mount(away), "");
      ASSERT_EQ(MakeDisk(other, images.path() + "/other"), "");
      fs::remove(away + "/" + kFilm);
      PlaceVideo(away + "/" + kFilm, "sdr_h264.mp4");
      disk.Unmount();
    }
    fs::create_directories(Home(uid) + c.back_at);
    ASSERT_EQ(disk.Mount(Home(uid) + c.back_at), "");
    const std::string now = c.back_at + "/" + kFilm;
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    // The pass has run once the row is at the new path, or has read the new encode.
    EXPECT_TRUE(Eventually([&] {
      return IdAt(uid, now) == film_id &&
             (!c.new_encode || Item(uid, film_id)["durationSeconds"] != before["durationSeconds"]);
    })) << service_->Output();
    EXPECT_EQ(ErrorOf(WaitStatus(uid, "Idle")), "");
    if (c.new_encode) {
      EXPECT_NE(testing::DeviceOf(Home(uid) + now), device) << "the disk came back on its device";
    }
    EXPECT_EQ(IdAt(uid, now), film_id);
    EXPECT_EQ(Listed(uid, now), 1u);
    const util::Json state = Item(uid, film_id)["state"];
    for (const char* key : {"progressSeconds", "completedAt", "isFavorite"}) {
      EXPECT_EQ(state[key], before["state"][key]) << key;
    }
    disk.Unmount();
  }
}

// The user replaced a dying disk and copied its film over, with a clip of
// the first disk left behind: the library names the request that accepts
// the new disk, which adds the new disk's files and holds the rows of the
// first disk's files it lacks.
TEST_F(DiskGuardE2E, ANewDiskIsAcceptedByTheRequestTheLibraryNames) {
  testsupport::TempDir images;
  const std::string uid = "accept-new-disk";
  const std::string point = Home(uid) + "/Lib/Disk";
  LoopDisk first(images.path() + "/a.img");
  LoopDisk second(images.path() + "/b.img");
  if (std::string error = MakeDisk(second, images.path() + "/b"); !error.empty()) {
    GTEST_SKIP() << "an ext4 image cannot be mounted on a loop device here: " << error;
  }
  const std::string film = std::string("/Lib/Disk/") + kFilm;
  const std::string old_clip = "/Lib/Disk/Clips/VID_20240101_101010.mp4";
  const std::string new_clip = "/Lib/Disk/Clips/VID_20240101_121212.mp4";
  // Copied: the same film, of another time.
  PlaceVideo(images.path() + "/b/" + kFilm, "feature.mkv");
  PlaceVideo(images.path() + "/b/Clips/VID_20240101_121212.mp4", "sdr_h264.mp4");
  second.Unmount();
  ASSERT_EQ(MakeDisk(first, point), "");
  PlaceVideo(Home(uid) + film, "feature.mkv");
  PlaceVideo(Home(uid) + old_clip, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Lib"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0 && IdAt(uid, old_clip) != 0; })) << service_->Output();
  const util::Json library = WaitStatus(uid, "Idle");
  const std::string scan = "/medialib/" + library["id"].dump() + "/scan";
  const uint64_t film_id = IdAt(uid, film);
  const uint64_t old_clip_id = IdAt(uid, old_clip);
  SetStates(uid, film_id);
  const util::Json before = Item(uid, film_id);

  first.Unmount();
  ASSERT_EQ(second.Mount(point), "");
  ASSERT_EQ(Send("POST", uid, scan), 200);
  const std::string message = ErrorOf(WaitStatus(uid, "Error"));
  ASSERT_EQ(message, AnotherDisk("/Lib/Disk", library));
  EXPECT_EQ(IdAt(uid, new_clip), 0u);
  EXPECT_EQ(Send("POST", uid, scan + "?acceptDisk=maybe"), 400);

  // The request as the message names it.
  const size_t from = message.find("POST ") + 5;
  ASSERT_EQ(Send("POST", uid, message.substr(from, message.find(" accepts") - from)), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, new_clip) != 0; })) << service_->Output();
  EXPECT_EQ(ErrorOf(WaitStatus(uid, "Idle")), "");
  EXPECT_EQ(IdAt(uid, old_clip), 0u);
  EXPECT_EQ(RowsInTable({old_clip_id}), 1) << "the first disk's clip is held for the hold period";
  EXPECT_EQ(IdAt(uid, film), film_id) << "the copied film is the film";
  EXPECT_EQ(Item(uid, film_id)["state"], before["state"]);

  // The next pass keeps the new disk.
  const std::string later = "/Lib/Disk/Clips/VID_20240101_131313.mp4";
  PlaceVideo(Home(uid) + later, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, scan), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, later) != 0; })) << service_->Output();
  EXPECT_EQ(ErrorOf(WaitStatus(uid, "Idle")), "");
  second.Unmount();
}

}  // namespace disk_guard_test_cc
}  // namespace
}  // namespace app
