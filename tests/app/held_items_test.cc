// What a library holds for files it no longer finds, through the real
// binary and PostgreSQL on real file systems: held rows keep their series
// and season and fold only into their own new release, another disk at a
// share's mount point keeps the first one's items, moves on exFAT and
// across btrfs subvolumes keep their states, and the library says what it
// holds and when it purged it.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/offline_library_fixture.h"
#include "support/bind_mount.h"
#include "support/loop_disk.h"
#include "support/tool.h"

namespace app {
namespace {
namespace held_items_test_cc {

using testing::Eventually;
using testing::OfflineLibraryE2E;
using testing::PlaceVideo;
using testing::User;
using testsupport::BindMount;
using testsupport::LoopDisk;
namespace fs = std::filesystem;

// The helpers that open their own connection read the tables directly, so they also see rows that
// the API leaves out because they are held or trashed. They are static, like the service and log
// folder they use, which the whole suite shares.
class HeldItemsE2E : public OfflineLibraryE2E {
 protected:
  static uint64_t IdOfType(const std::string& uid, const std::string& type) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    auto rows = pqxx::nontransaction(conn).exec_params(
        "SELECT id FROM media_items WHERE user_id = $1 AND item_type = $2", uid, type);
    // Gives 0 for no row and also for several, so an id other than 0 proves that the user has
    // exactly one row of the type. The tests rely on this to rule out a second series.
    return rows.size() == 1 ? rows[0][0].as<uint64_t>() : 0;
  }
  static int64_t TrashedRows(const std::string& uid) {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    return pqxx::nontransaction(conn)
        .exec_params1("SELECT count(*) FROM media_items WHERE user_id = $1 AND deleted_at IS NOT NULL", uid)[0]
        .as<int64_t>();
  }
  static bool Favourite(const util::Json& item) {
    // A state may be null, and value() throws on anything but an object, so the type is checked
    // first. An item without a state counts as not a favourite.
    const util::Json& state = item["state"];
    return state.is_object() && state.value("isFavorite", false);
  }
  static bool ListedAsShow(const std::string& uid, uint64_t id) {
    auto res = service_->Client().Get("/media?category=tv&pageSize=200", User(uid));
    // Exactly once: a show listed twice fails just as a missing one does.
    return res && res->status == 200 && testsupport::Occurrences(res->body, IdKey(id)) == 1;
  }
  // The user's behaviour events of an action, in order.
  static std::vector<util::Json> Behaviour(const std::string& uid, const std::string& action) {
    std::vector<util::Json> events;
    std::ifstream in(logs_->path() + "/behavior.jsonl");
    for (std::string line; std::getline(in, line);) {
      util::Json event = util::Json::parse(line, nullptr, false);
      if (event.value("actorId", "") == uid && event.value("action", "") == action) events.push_back(event);
    }
    return events;
  }
  // The runner reads the interval when the library is read, and waits the
  // old one out unless a pass is asked for.
  static void PassesEverySecond(const std::string& uid, const std::string& library, bool on) {
    // The doubled braces are fmt's escape for single ones, so the stored text is {"scanInterval":
    // 1} or {"scanInterval": 300}.
    Sql(fmt::format("UPDATE media_libraries SET scan_setting = '{{\"scanInterval\": {}}}' WHERE id = {}", on ? 1 : 300,
                    library));
    ASSERT_TRUE(Library(uid).is_object());
    if (on) {
      // Asked for only when turning on, as the long interval would otherwise have to run out
      // first. When turning off, the interval to wait out is the short one.
      ASSERT_EQ(Send("POST", uid, "/medialib/" + library + "/scan"), 200);
    }
  }
};

TEST_F(HeldItemsE2E, AHeldEpisodeComesBackUnderItsSeriesAndEmptyingTheTrashLeavesNoTrashedRowUnlisted) {
  struct Case {
    const char* user;
    // The season and series were trashed with the episode's sibling, as an
    // earlier release did, instead of being kept out of the trash.
    bool trashed_before;
  };
  testsupport::TempDir aside;
  for (const Case& c : {Case{"family-kept", false}, Case{"family-trashed", true}}) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string season = "/Shows/Game of Thrones/Season 1";
    const std::string first = season + "/Game.of.Thrones.S01E01.mkv";
    const std::string second = season + "/Game.of.Thrones.S01E02.mkv";
    for (const std::string& episode : {first, second}) PlaceVideo(Home(uid) + episode, "sdr_h264.mp4");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Shows"})"), 200);
    // The wait for both ids comes before the wait for Idle, since a library that has not been
    // scanned yet might be idle too. The later scans follow the same order: first the effect, then
    // Idle.
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, first) != 0 && IdAt(uid, second) != 0; })) << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t first_id = IdAt(uid, first);
    const uint64_t second_id = IdAt(uid, second);
    const uint64_t series_id = IdOfType(uid, "Series");
    const uint64_t season_id = IdOfType(uid, "Season");
    ASSERT_NE(series_id, 0u);
    // States are set before the file leaves and the item is kept as it was, to compare with once
    // the file is back.
    SetStates(uid, second_id);
    const util::Json before = Item(uid, second_id);

    // The second episode's file leaves: its row is held.
    const std::string parked = aside.path() + "/" + uid + ".mkv";
    // A rename keeps the file's contents and times, but it cannot cross file systems, so the
    // parking folder has to be on the same one as the home.
    fs::rename(Home(uid) + second, parked);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    // IdAt gives 0 for a held path although the row is still there; the same id comes back further
    // down.
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, second) == 0; })) << service_->Output();
    WaitStatus(uid, "Idle");
    const std::string trash_first = fmt::format(R"({{"ids":[{}]}})", first_id);
    if (c.trashed_before) {
      // Written straight into the table, because in the other branch deleting the episode through
      // the API leaves its series and season out of the trash.
      Sql(fmt::format("UPDATE media_items SET deleted_at = now() WHERE id IN ({}, {}, {})", first_id, season_id,
                      series_id));
    } else {
      // The last shown episode trashed: its series is hidden with the held
      // one, and comes back with it from the trash.
      ASSERT_EQ(Send("POST", uid, "/media/batch/delete", trash_first), 200);
      EXPECT_TRUE(Item(uid, series_id).is_null());
      ASSERT_EQ(Send("POST", uid, "/media/batch/restore", trash_first), 200);
      EXPECT_TRUE(ListedAsShow(uid, series_id));
      EXPECT_FALSE(Item(uid, first_id).is_null());
      // Trashed once more, so both cases go on with the first episode in the trash and the second
      // one held.
      ASSERT_EQ(Send("POST", uid, "/media/batch/delete", trash_first), 200);
    }
    auto trash = service_->Client().Get("/media/trash", User(uid));
    ASSERT_TRUE(trash);
    EXPECT_EQ(testsupport::Occurrences(trash->body, IdKey(first_id)), 1u) << trash->body;

    // The held episode's file is back: it is listed under its series.
    fs::rename(parked, Home(uid) + second);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    // Compared with the old id and not just with 0: a new row at the path would have lost the
    // user's states.
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, second) == second_id; })) << service_->Output();
    WaitStatus(uid, "Idle");
    EXPECT_TRUE(ListedAsShow(uid, series_id));
    EXPECT_FALSE(Item(uid, series_id).is_null());
    EXPECT_FALSE(Item(uid, season_id).is_null());
    EXPECT_EQ(Item(uid, second_id)["state"], before["state"]);

    ASSERT_EQ(Send("DELETE", uid, "/media/trash"), 200);
    // Counted in the table, so a trashed series or season that the trash listing does not show
    // would be found here.
    EXPECT_EQ(TrashedRows(uid), 0);
    EXPECT_TRUE(ListedAsShow(uid, series_id));
    // The first episode was in the trash and is gone for good, while the series above stays listed
    // for the second.
    EXPECT_TRUE(Item(uid, first_id).is_null());
  }
}

// A match by hand of a clip into a show whose folder is away finds its held
// series and season: it rewrites them and shows them again with the clip,
// and makes no second series; when the folder is back the show is listed
// once.
TEST_F(HeldItemsE2E, AMatchByHandIntoAHeldShowShowsItAgainAndMakesNoSecondSeries) {
  const std::string uid = "held-show-match";
  const std::string show = "/Shows/Game of Thrones";
  const std::string first = show + "/Game.of.Thrones.S01E01.mkv";
  const std::string clip = "/Shows/clip.mp4";
  for (const std::string& video : {first, show + "/Game.of.Thrones.S01E02.mkv", clip}) {
    PlaceVideo(Home(uid) + video, "sdr_h264.mp4");
  }
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Shows"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, first) != 0 && IdAt(uid, clip) != 0; })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  const uint64_t series = IdOfType(uid, "Series");
  ASSERT_NE(series, 0u) << service_->Output();

  testsupport::TempDir aside;
  // Takes the whole show away in one move. The clip stays in /Shows, so the library still lists a
  // file and the scan can end in Idle.
  fs::rename(Home(uid) + show, aside.path() + "/show");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, first) == 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_FALSE(ListedAsShow(uid, series));

  const uint64_t clip_id = IdAt(uid, clip);
  // Binds the clip as episode 2 of season 1, the number that one of the held files already has, so
  // the clip has to fit in beside a held row.
  ASSERT_EQ(
      Send("POST", uid, "/media/manual-scrape/tv-season",
           fmt::format(R"({{"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{{"mediaId":{},"episodeNumber":2}}]}})",
                       clip_id)),
      200);
  // Polled rather than read once, so the test does not depend on the match being finished when the
  // request is answered.
  ASSERT_TRUE(Eventually([&] { return Get(uid, "/media/" + std::to_string(clip_id))["itemType"] == "Episode"; }))
      << service_->Output();
  // The id taken before the folder left: a new series beside the held one would make the helper
  // return 0, and a replaced one would give another id.
  EXPECT_EQ(IdOfType(uid, "Series"), series) << "one series row, the held one";
  EXPECT_NE(IdOfType(uid, "Season"), 0u) << "one season row";
  EXPECT_TRUE(ListedAsShow(uid, series));

  // The first episodes return to a season that now has the clip in it, which must not split the
  // show or list it twice.
  fs::rename(aside.path() + "/show", Home(uid) + show);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, first) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(IdOfType(uid, "Series"), series);
  EXPECT_TRUE(ListedAsShow(uid, series));
}

// New clips in a folder whose folder item is held, its clips away, join
// that folder item and show it again: the folder is listed once, then and
// when the first clips are back.
TEST_F(HeldItemsE2E, NewClipsOfAFolderWhoseItemIsHeldJoinItAndTheFolderIsListedOnce) {
  const std::string uid = "held-folder";
  const std::string folder = "/Media/Clips";
  const std::vector<std::string> away = {folder + "/VID_1.mp4", folder + "/VID_2.mp4"};
  const std::vector<std::string> fresh = {folder + "/VID_3.mp4", folder + "/VID_4.mp4"};
  PlaceVideo(Home(uid) + "/Media/VID_0.mp4", "sdr_h264.mp4");  // the library still lists a file
  for (const std::string& clip : away) PlaceVideo(Home(uid) + clip, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, away[0]) != 0 && IdAt(uid, away[1]) != 0; })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  // The folder is expected as one entry; this count goes from 1 to 0 while the clips are away, and
  // back to 1 with the new ones.
  ASSERT_EQ(Listed(uid, folder), 1u);

  testsupport::TempDir aside;
  fs::rename(Home(uid) + folder, aside.path() + "/clips");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, away[0]) == 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(Listed(uid, folder), 0u);

  // The rename took the folder itself along, so the new clips lie in a newly made directory that
  // has only its path in common with the first.
  for (const std::string& clip : fresh) PlaceVideo(Home(uid) + clip, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, fresh[0]) != 0 && IdAt(uid, fresh[1]) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(Listed(uid, folder), 1u);

  // Moved back one at a time, because the folder exists again with the new clips in it and a
  // directory cannot be renamed onto one that is not empty.
  for (const std::string& clip : away) {
    fs::rename(aside.path() + "/clips/" + fs::path(clip).filename().string(), Home(uid) + clip);
  }
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, away[0]) != 0 && IdAt(uid, away[1]) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(Listed(uid, folder), 1u);
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  // The listing shows only one folder even if a second item were held out of sight, so the rows
  // themselves are counted as well.
  EXPECT_EQ(pqxx::nontransaction(conn)
                .exec_params1("SELECT count(*) FROM media_items WHERE user_id = $1 AND item_type = 'Directory'", uid)[0]
                .as<int64_t>(),
            1);
}

TEST_F(HeldItemsE2E, AHeldRowFoldsOnlyIntoANewReleaseOfItsOwnBesideIt) {
  struct Case {
    const char* user;
    std::string held;  // gone a pass before the new file comes
    const char* source;
    bool by_hand;  // matched by hand to the film
    std::string arrives;
    bool folded;
  };
  // In all three cases the new file is the same film as the held one. Only the first folds: a
  // 2160p release beside the 720p one it replaces. The second held file is a clip that is the film
  // only by a match made by hand, and the third lay in another folder.
  const Case cases[] = {
      {"fold-release", "/Media/Fight Club (1999)/Fight.Club.1999.720p.mkv", "feature.mkv", false,
       "/Media/Fight Club (1999)/Fight.Club.1999.2160p.mkv", true},
      {"fold-clip", "/Media/Films/VID_20240101_101010.mp4", "sdr_h264.mp4", true,
       "/Media/Films/Fight.Club.1999.2160p.mkv", false},
      {"fold-elsewhere", "/Media/A/Fight Club (1999).mkv", "feature.mkv", false, "/Media/B/Fight.Club.1999.2160p.mkv",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    // Stays in place throughout, so that the library still lists a file once the held one is gone.
    // With no files left the scan would end in Error, and the waits for Idle would fail.
    const std::string kept = "/Media/Clips/VID_20240101_111111.mp4";
    PlaceVideo(Home(uid) + c.held, c.source);
    PlaceVideo(Home(uid) + kept, "sdr_h264.mp4");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.held) != 0 && IdAt(uid, kept) != 0; })) << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t held = IdAt(uid, c.held);
    if (c.by_hand) MatchByHand(uid, held);
    SetStates(uid, held);
    const util::Json before = Item(uid, held);

    // The scan between the removal and the new file makes the row held first; with both changes in
    // one pass a different situation would be tested.
    fs::remove(Home(uid) + c.held);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.held) == 0; })) << service_->Output();
    WaitStatus(uid, "Idle");
    PlaceVideo(Home(uid) + c.arrives, "feature.mkv");
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.arrives) != 0; })) << service_->Output();
    WaitStatus(uid, "Idle");
    const util::Json now = Item(uid, IdAt(uid, c.arrives));
    // The new file is matched to the film in every case, so a missing fold is not just a missing
    // match.
    EXPECT_EQ(now["tmdbId"], "550");
    // The favourite mark was set on the held row only, so finding it on the new item means that
    // the states were carried over. In that case the held row is gone from the table, otherwise it
    // is still there.
    EXPECT_EQ(Favourite(now), c.folded) << now.dump();
    EXPECT_EQ(RowsInTable({held}), c.folded ? 0 : 1);
    // After a fold there is no held row left to come back to.
    if (c.folded) continue;

    // The held file comes back: its row, with all it had.
    PlaceVideo(Home(uid) + c.held, c.source);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.held) == held; })) << service_->Output();
    WaitStatus(uid, "Idle");
    const util::Json back = Item(uid, held);
    EXPECT_EQ(back["state"], before["state"]);
    EXPECT_EQ(back["tmdbId"], before["tmdbId"]);
  }
}

TEST_F(HeldItemsE2E, AnotherDiskAtARecordedMountPointIsSaidAndTheFirstOneKeepsEverything) {
  struct Case {
    const char* user;
    bool loop_disks;  // ext4 images on loop devices, else folders bound at the point
  };
  // Declared before the mounts made in the loop, so those objects are destroyed before the folder
  // holding their images and sources is removed.
  testsupport::TempDir disks;
  for (const Case& c : {Case{"replaced-bound", false}, Case{"replaced-ext4", true}}) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string point = Home(uid) + "/Lib/Disk";
    // The disks' folders, or where their images are made.
    const std::string first_place = disks.path() + "/" + uid + "-a";
    const std::string second_place = disks.path() + "/" + uid + "-b";
    for (const std::string& folder : {point, first_place, second_place}) fs::create_directories(folder);
    BindMount bound;
    LoopDisk first_disk(first_place + ".img");
    LoopDisk second_disk(second_place + ".img");
    // Gives an empty string on success for both kinds of disk, turning the bind mount's error
    // number into text, so callers need not know which kind the case uses.
    auto mount = [&](bool first) -> std::string {
      if (c.loop_disks) return (first ? first_disk : second_disk).Mount(point);
      const int error = bound.Mount(first ? first_place : second_place, point);
      return error == 0 ? "" : std::strerror(error);
    };
    // Goes through all three, whichever the case uses, so that the point is free before the other
    // disk is mounted there.
    auto unmount = [&] {
      first_disk.Unmount();
      second_disk.Unmount();
      bound.Unmount();
    };
    if (c.loop_disks) {
      // The second disk is made and filled at a place of its own and then unmounted, so the
      // service first sees it when the disks are swapped. The first one is made at the point
      // itself and filled there.
      if (std::string error = second_disk.Make(second_place); !error.empty()) {
        // Ends the whole test, not just this round; the round with bound folders has already run
        // by then.
        GTEST_SKIP() << "an ext4 image cannot be mounted on a loop device here: " << error;
      }
      PlaceVideo(second_place + "/Night Ride (2010).mkv", "feature.mkv");
      second_disk.Unmount();
      ASSERT_EQ(first_disk.Make(point), "");
    } else {
      PlaceVideo(second_place + "/Night Ride (2010).mkv", "feature.mkv");
      if (std::string error = mount(true); !error.empty()) {
        GTEST_SKIP() << "mount --bind is not permitted here: " << error;
      }
    }
    const std::string film = "/Lib/Disk/Fight Club (1999).mkv";
    const std::string episode = "/Lib/Disk/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
    const std::string deleted = "/Lib/Disk/Clips/VID_20240101_121212.mp4";
    // Lies only on the second disk, so an id for this path would mean that the wrong disk had been
    // catalogued.
    const std::string other = "/Lib/Disk/Night Ride (2010).mkv";
    PlaceVideo(Home(uid) + film, "feature.mkv");
    PlaceVideo(Home(uid) + episode, "sdr_h264.mp4");
    PlaceVideo(Home(uid) + deleted, "sdr_h264.mp4");
    // On the home's own file system, outside the mount point, so the library has a file that does
    // not depend on which disk is mounted.
    PlaceVideo(Home(uid) + "/Lib/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
    AddFilm(777, "Night Ride", "2010-05-01");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Lib"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0 && IdAt(uid, episode) != 0 && IdAt(uid, deleted) != 0; }))
        << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const std::vector<uint64_t> ids = {IdAt(uid, film), IdAt(uid, episode)};
    const uint64_t held = IdAt(uid, deleted);
    std::vector<util::Json> before;
    for (uint64_t item : ids) {
      SetStates(uid, item);
      before.push_back(Item(uid, item));
    }
    // A file of the first disk the user deleted: its row is held.
    fs::remove(Home(uid) + deleted);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, deleted) == 0; })) << service_->Output();
    WaitStatus(uid, "Idle");

    unmount();
    ASSERT_EQ(mount(false), "");
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    util::Json library = WaitStatus(uid, "Error");
    EXPECT_EQ(library["errorMessage"],
              "Scan failed: another disk is mounted at /Lib/Disk, the items of the first are kept; POST /medialib/" +
                  id + "/scan?acceptDisk=true accepts it");
    // Past the hold, with a pass every second.
    PassesEverySecond(uid, id, true);
    // Five seconds more than the hold, with passes going on, so the row held before the swap is
    // well past its time when the rows are counted.
    std::this_thread::sleep_for(std::chrono::seconds(kHoldSeconds + 5));
    EXPECT_EQ(WaitStatus(uid, "Error")["errorMessage"], library["errorMessage"]);
    EXPECT_EQ(RowsInTable({ids[0], ids[1], held}), 3) << "nothing of the first disk is purged";
    EXPECT_EQ(IdAt(uid, other), 0u);
    // The shown items are not only kept in the table, they can still be read through the API while
    // their disk is away.
    for (uint64_t item : ids) EXPECT_FALSE(Item(uid, item).is_null());

    unmount();
    ASSERT_EQ(mount(true), "");
    // No scan is asked for here, the passes running every second have to notice that the first
    // disk is back. The default "x" makes a missing message count as not cleared yet.
    ASSERT_TRUE(Eventually([&] { return Library(uid).value("errorMessage", "x").empty(); })) << service_->Output();
    PassesEverySecond(uid, id, false);
    for (size_t i = 0; i < ids.size(); ++i) {
      // The same ids at the same paths: the items were kept, not catalogued anew.
      EXPECT_EQ(IdAt(uid, before[i]["path"].get<std::string>()), ids[i]);
      const util::Json now = Item(uid, ids[i]);
      EXPECT_EQ(now["state"], before[i]["state"]) << now.dump();
      EXPECT_EQ(now["tmdbId"], before[i]["tmdbId"]);
    }
    EXPECT_EQ(IdAt(uid, other), 0u);
    // Frees the point before the disk objects and the folders under them are cleaned up.
    unmount();
  }
}

TEST_F(HeldItemsE2E, AClipMatchedByHandMovedIntoASubFolderOfAnExfatStickWhileUnpluggedKeepsItsStates) {
  testsupport::TempDir images;
  {
    const std::string uid = "moved-exfat";
    const std::string root = Home(uid) + "/Stick";
    fs::create_directories(root);
    // The stick is mounted at the library's root itself, so while it is unplugged the library's
    // folder is just an empty directory.
    LoopDisk stick(images.path() + "/stick.img", LoopDisk::kExfat);
    if (std::string error = stick.Make(root); !error.empty()) {
      GTEST_SKIP() << "a FUSE exFAT stick cannot be mounted here: " << error;
    }
    const std::string clip = "/Stick/VID_20240101_101010.mp4";
    const std::string moved = "/Stick/Fight Club (1999)/VID_20240101_101010.mp4";
    PlaceVideo(Home(uid) + clip, "sdr_h264.mp4");
    // Set to a whole second, so that nothing is lost when it is stored on a file system with
    // coarser times. The rename further down leaves this time as it is.
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(Home(uid) + clip, std::chrono::floor<std::chrono::seconds>(time));
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Stick"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, clip) != 0; })) << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t item = IdAt(uid, clip);
    MatchByHand(uid, item);
    SetStates(uid, item);
    const util::Json before = Item(uid, item);

    // The stick is mounted at another place for the move, so the service cannot see it happen. By
    // the time a scan is asked for, the old path is gone and the new one is there.
    stick.Unmount();
    const std::string elsewhere = images.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(stick.Mount(elsewhere), "");
    fs::create_directories(elsewhere + "/Fight Club (1999)");
    fs::rename(elsewhere + "/VID_20240101_101010.mp4", elsewhere + "/Fight Club (1999)/VID_20240101_101010.mp4");
    stick.Unmount();
    ASSERT_EQ(stick.Mount(root), "");
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, moved) != 0; })) << service_->Output();
    WaitStatus(uid, "Idle");
    // The new folder's name could lead a scan to the same film on its own, so it is the unchanged
    // id that shows the row went along with the file.
    EXPECT_EQ(IdAt(uid, moved), item);
    const util::Json now = Item(uid, item);
    EXPECT_EQ(now["state"], before["state"]) << now.dump();
    EXPECT_EQ(now["tmdbId"], "550");
  }
}

TEST_F(HeldItemsE2E, AFilmMovedWithMvBetweenTwoBtrfsSubvolumesKeepsItsStates) {
  testsupport::TempDir images;
  {
    const std::string uid = "moved-btrfs";
    const std::string root = Home(uid) + "/Vol";
    fs::create_directories(root);
    LoopDisk volume(images.path() + "/volume.img", LoopDisk::kBtrfs);
    if (std::string error = volume.Make(root); !error.empty()) {
      GTEST_SKIP() << "a btrfs image cannot be mounted on a loop device here: " << error;
    }
    // Subvolumes of one btrfs volume have device numbers of their own, although they share the
    // same disk image.
    for (const char* subvolume : {"/a", "/b"}) {
      auto made = testsupport::RunQuietly("btrfs", {"subvolume", "create", root + subvolume});
      ASSERT_TRUE(made.first) << made.second;
    }
    const std::string film = "/Vol/a/Fight Club (1999).mkv";
    const std::string moved = "/Vol/b/Fight Club (1999).mkv";
    PlaceVideo(Home(uid) + film, "feature.mkv");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Vol"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0; })) << service_->Output();
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t item = IdAt(uid, film);
    SetStates(uid, item);
    const util::Json before = Item(uid, item);

    // A rename between subvolumes is refused by the kernel, and mv then copies the file and
    // deletes the first one. The moved film thus has a new inode on another device, and fs::rename
    // would simply fail here.
    auto mv = testsupport::RunQuietly("mv", {Home(uid) + film, Home(uid) + "/Vol/b/"});
    ASSERT_TRUE(mv.first) << mv.second;
    // Guards the setup: on a single device the move would be a plain rename, and the test would
    // pass without trying the harder case.
    ASSERT_NE(testing::DeviceOf(Home(uid) + moved), testing::DeviceOf(root + "/a")) << "subvolumes share a device";
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, moved) != 0; })) << service_->Output();
    WaitStatus(uid, "Idle");
    // The row followed the file although neither its device nor its inode stayed the same.
    EXPECT_EQ(IdAt(uid, moved), item);
    EXPECT_EQ(Item(uid, item)["state"], before["state"]);
  }
}

TEST_F(HeldItemsE2E, ALibraryWhoseFilesAreAllDeletedSaysWhatItHoldsUntilThePassThatPurgesThem) {
  const std::string uid = "gone-everything";
  // In path order, Clips before Fight Club, because the paths in the events below are compared as
  // whole arrays and the order counts.
  const std::vector<std::string> files = {"/Gone/Clips/VID_20240101_101010.mp4", "/Gone/Fight Club (1999).mkv"};
  for (const std::string& file : files)
    PlaceVideo(Home(uid) + file, file.ends_with(".mkv") ? "feature.mkv" : "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Gone"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, files[0]) != 0 && IdAt(uid, files[1]) != 0; })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  const std::vector<uint64_t> ids = {IdAt(uid, files[0]), IdAt(uid, files[1])};

  for (const std::string& file : files) fs::remove(Home(uid) + file);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  // With no file left the scan ends in Error instead of Idle, and the message has to say why and
  // until when the rows are kept.
  const std::string message = WaitStatus(uid, "Error")["errorMessage"].get<std::string>();
  // The pattern has to match the whole message; only the time is left open, as digits with dashes,
  // a T, colons and a Z. The 30 seconds are written out here while the sleep below uses
  // kHoldSeconds, so the two have to change together.
  EXPECT_THAT(message, ::testing::MatchesRegex("Scan failed: folder lists no files, its 2 files are held until "
                                               "[-0-9]+T[:0-9]+Z \\(kept for 30 seconds\\): /Gone"));
  std::vector<util::Json> held = Behaviour(uid, "hold");
  // One event for the pass, with a count of 2 and both paths, not one event for each file.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["count"], 2);
  EXPECT_EQ(held[0]["attributes"]["paths"], util::Json(files)) << held[0].dump();
  // Holding the rows is not recorded as deleting them.
  EXPECT_TRUE(Behaviour(uid, "delete").empty());

  // The pass after the hold purges them and says nothing is kept.
  std::this_thread::sleep_for(std::chrono::seconds(kHoldSeconds + 1));
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return RowsInTable(ids) == 0; })) << service_->Output();
  // No other pass runs meanwhile: the message is that pass's.
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  std::vector<util::Json> purged = Behaviour(uid, "purge");
  // A single event again, naming the same two paths that were held.
  ASSERT_EQ(purged.size(), 1u);
  EXPECT_EQ(purged[0]["attributes"]["paths"], util::Json(files)) << purged[0].dump();
  // A further pass over the empty folder also ends in Idle with no message: with no rows left to
  // hold, an empty library is not an error.
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
}

}  // namespace held_items_test_cc
}  // namespace
}  // namespace app
