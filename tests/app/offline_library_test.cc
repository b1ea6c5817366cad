// A library on a bad day, through the real binary and PostgreSQL: a share
// that is not mounted or does not answer, a disk attached again, a mount
// moved, folders emptied, bound or too deep, and files that are renamed,
// moved or replaced. What the user set on an item stays with it.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>

#include "app/offline_library_fixture.h"
#include "support/bind_mount.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/fuse_share.h"
#include "support/loop_disk.h"
#include "support/occurrences.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "support/tool.h"
#include "util/json.h"

namespace app {
namespace {
namespace offline_library_test_cc {

namespace fs = std::filesystem;
using testing::ServiceProcess;
using testing::User;
using testsupport::BindMount;
using testsupport::Eventually;
using testsupport::LoopDisk;

using testing::DeviceOf;
using testing::InodeOf;
using testing::OfflineLibraryE2E;
using testing::PlaceVideo;

// The six cases run one after the other against one service, each with a user and a library of its
// own. A bind mount plays the share: its files are stored and given states, the mount is taken
// off, passes run over the bare mount point, and the mount comes back. The library has to show the
// error while the share is away, and afterwards the same ids and answers as before.
TEST_F(OfflineLibraryE2E, AnUnmountedShareKeepsItsItemsUntilItIsBack) {
  // What the bare mount point holds while the share is away.
  enum class Left { kNothing, kDsStore, kNewVideo, kNoFolder };
  struct Case {
    // Also names the folder below shares that is mounted for the case, so two cases with one user
    // would mix both their files and their libraries.
    const char* user;
    std::string library;  // the library folder
    std::string mount;    // the mount point, the library folder or below it
    bool scheduled;       // the passes come by the scan interval, else by request
    Left left;
  };
  // The cases cross where the mount lies, how the passes come and what is left on the mount point.
  // In offline-sub-gone the mount point is removed as well, which is possible there because the
  // library folder /Stack lies above it.
  const Case cases[] = {
      {"offline-root-scheduled", "/Share", "/Share", true, Left::kDsStore},
      {"offline-root-requested", "/Media", "/Media", false, Left::kNewVideo},
      {"offline-root-empty", "/Empty", "/Empty", false, Left::kNothing},
      {"offline-sub-scheduled", "/Library", "/Library/Share", true, Left::kNewVideo},
      {"offline-sub-requested", "/Videos", "/Videos/Films", false, Left::kDsStore},
      {"offline-sub-gone", "/Stack", "/Stack/Disk", false, Left::kNoFolder},
  };
  // Declared outside the loop, so it outlives the BindMount made in each round; a source folder is
  // not deleted while it is still mounted.
  testsupport::TempDir shares;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string source = shares.path() + "/" + uid;
    PlaceVideo(source + "/Fight Club (1999).mkv", "feature.mkv");
    PlaceVideo(source + "/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
    // True when the mount is only a part of the library, as /Library/Share is of /Library; for
    // /Share on /Share it is false. Only then does the library have files of its own in Local,
    // which must go on being scanned while the share is away.
    const bool below = c.mount != c.library;
    if (below) PlaceVideo(Home(uid) + c.library + "/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
    fs::create_directories(Home(uid) + c.mount);
    BindMount share;
    if (int error = share.Mount(source, Home(uid) + c.mount); error != 0) {
      // A skip returns from the test body, so the remaining cases are not run either.
      GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
    }
    ASSERT_EQ(Send("POST", uid, "/medialib", util::Json{{"path", c.library}}.dump()), 200);
    // Idle alone would not show that a pass has stored anything, so an id at the clip's path is
    // awaited first. IdAt gives 0 while there is no item at a path.
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, c.mount + "/Clips/VID_20240101_101010.mp4") != 0; }));
    util::Json library = WaitStatus(uid, "Idle");
    const std::string id = library["id"].dump();
    const std::string film = c.mount + "/Fight Club (1999).mkv";
    const std::string clip = c.mount + "/Clips/VID_20240101_101010.mp4";
    const uint64_t film_id = IdAt(uid, film);
    const uint64_t clip_id = IdAt(uid, clip);
    ASSERT_NE(film_id, 0u);
    SetStates(uid, film_id);
    SetStates(uid, clip_id);
    // The clip carries a match made by hand on top of its states, so the comparison of the whole
    // answer below also covers that match.
    MatchByHand(uid, clip_id);
    // The whole answers are kept, not only the states, so any field that a pass changes while the
    // share is away fails the comparison.
    const util::Json film_before = Get(uid, "/media/" + std::to_string(film_id));
    const util::Json clip_before = Get(uid, "/media/" + std::to_string(clip_id));
    // Asks for a pass, or does nothing when the interval brings the passes. The assertion returns
    // from the lambda only: a refused request marks the test as failed, but the round goes on.
    auto pass = [&] {
      if (c.scheduled) return;
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    };
    if (c.scheduled) {
      // Passes every second from the next one on, without a request.
      Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " + id);
      ASSERT_TRUE(Library(uid).is_object());
      // The new interval counts from the next pass on, so that one is asked for here; after it the
      // scheduled cases send no more requests.
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    }
    // Beside the share, the library goes on as usual.
    if (below) PlaceVideo(Home(uid) + c.library + "/Local/VID_20240101_121212.mp4", "sdr_h264.mp4");

    share.Unmount();
    // The videos were written to the source folder and seen through the mount, so the bare mount
    // point has to be empty. Files left here would be found by the pass and blur what the case
    // puts there.
    ASSERT_TRUE(fs::is_empty(Home(uid) + c.mount));
    // Put on the bare mount point only in the kNewVideo cases. In the others the path does not
    // exist and the check for id 0 further down holds anyway.
    const std::string bare_video = c.mount + "/Downloaded (2020).mkv";
    switch (c.left) {
      case Left::kNothing:
        break;
      case Left::kDsStore:
        std::ofstream(Home(uid) + c.mount + "/.DS_Store") << "Bud1";
        break;
      case Left::kNewVideo:
        PlaceVideo(Home(uid) + bare_video, "feature.mkv");
        break;
      case Left::kNoFolder:
        // Removes a single empty folder, which works because the mount is already off and nothing
        // was left below it.
        fs::remove(Home(uid) + c.mount);
        break;
    }
    // The path is the mount point as seen from the user's home, not the library folder: for the
    // library /Library it ends in /Library/Share. The mount points differ between the cases, so
    // occurrences counted in the shared service output belong to this case alone.
    const std::string message = "folder is not mounted, its items are kept: " + c.mount;
    size_t logged = 0;
    // The first round finds the share gone. The two after it show that further passes neither drop
    // the items bit by bit nor write the message again.
    for (int round = 0; round < 3; ++round) {
      pass();
      library = WaitStatus(uid, "Error");
      EXPECT_EQ(library["errorMessage"], "Scan failed: " + message);
      EXPECT_EQ(Get(uid, "/media/" + std::to_string(film_id)), film_before);
      EXPECT_EQ(Get(uid, "/media/" + std::to_string(clip_id)), clip_before);
      if (c.scheduled) std::this_thread::sleep_for(std::chrono::seconds(2));  // two more passes
      // Said by the first pass that found the share away, not again.
      if (round == 0) {
        // The text with the error prefix must appear exactly once. The bare message may stand in
        // other lines too, so its total is taken now as the mark that the later rounds must not
        // exceed.
        EXPECT_TRUE(Eventually([&] { return testsupport::Occurrences(service_->Output(), "错误: " + message) == 1; }));
        logged = testsupport::Occurrences(service_->Output(), message);
      }
    }
    EXPECT_EQ(IdAt(uid, bare_video), 0u) << "nothing is added below a share that is away";
    EXPECT_GE(logged, 1u);
    // Equal to the count after the first round, so the passes of the later rounds have added no
    // line with this message.
    EXPECT_EQ(testsupport::Occurrences(service_->Output(), message), logged) << service_->Output();
    if (below) {
      EXPECT_NE(IdAt(uid, c.library + "/Local/VID_20240101_121212.mp4"), 0u);
      EXPECT_NE(IdAt(uid, c.library + "/Local/VID_20240101_111111.mp4"), 0u);
    }

    // Needed for kNoFolder, where the mount point was removed; for the other cases the folder
    // exists and this does nothing. A .DS_Store or video left there is covered by the mount and
    // out of sight again.
    fs::create_directories(Home(uid) + c.mount);
    ASSERT_EQ(share.Mount(source, Home(uid) + c.mount), 0);
    pass();
    library = WaitStatus(uid, "Idle");
    EXPECT_EQ(library["errorMessage"], "");
    EXPECT_EQ(IdAt(uid, film), film_id);
    EXPECT_EQ(Get(uid, "/media/" + std::to_string(film_id)), film_before);
    EXPECT_EQ(Get(uid, "/media/" + std::to_string(clip_id)), clip_before);
    // Back to a long interval, so this library does not run a pass every second while the
    // following cases are tested.
    if (c.scheduled) Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 300}' WHERE id = " + id);
  }
}

// All files are stored by one pass, get their states, and are then moved together before the next
// pass. The row has to follow its file: same id, same state and same item type at the new path,
// and nothing at the old one. Title and TMDB id follow the new name only where a case says so.
TEST_F(OfflineLibraryE2E, RenamedAndMovedFilesKeepWhatTheUserSet) {
  const std::string uid = "offline-moves";
  AddFilm(777, "Night Ride", "2010-05-01");
  struct Case {
    const char* name;
    std::string from;
    const char* source;
    std::string to;
    // The hand-matched film keeps 550 although its new name, Home Movie Extended (2001), is not
    // the name of that film.
    bool by_hand;  // matched by hand before the move
    const char* type;
    const char* tmdb_id;  // after the move; "" when as before
    const char* title;    // after the move; "" when as before
  };
  // Three kinds of result are covered. A film renamed within its title keeps its match, a film
  // whose new name reads as Night Ride changes from 550 to 777, and a plain video takes its title
  // from the new file name, clip_c, with its TMDB id as before.
  const Case cases[] = {
      {"a film renamed", "/Media/Films/Fight Club (1999).mkv", "feature.mkv", "/Media/Films/Fight.Club.1999.mkv", false,
       "Movie", "550", ""},
      {"a film matched by hand renamed", "/Media/Films/Home Movie (2001).mkv", "feature.mkv",
       "/Media/Films/Home Movie Extended (2001).mkv", true, "Movie", "550", ""},
      {"a mis-named film renamed into a folder of its real title", "/Media/Wrong/Fight Club (1999).mkv", "feature.mkv",
       "/Media/Wrong/Night Ride (2010)/Night Ride (2010).mkv", false, "Movie", "777", "Night Ride"},
      {"a film moved under a name that does not read as a year's film", "/Media/Old/Fight Club (1999).mkv",
       "feature.mkv", "/Media/Moved/Night.Ride.mkv", false, "Movie", "777", "Night Ride"},
      {"an episode moved to another season folder", "/Media/Shows/Game of Thrones/Season 2/Game.of.Thrones.S01E02.mkv",
       "sdr_h264.mp4", "/Media/Shows/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv", false, "Episode", "", ""},
      {"a clip moved into a sub-folder", "/Media/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4",
       "/Media/Clips/2024/VID_20240101_101010.mp4", false, "Video", "", ""},
      {"a plain video renamed", "/Media/Clips/clip_a.mp4", "sdr_h264.mp4", "/Media/Clips/clip_c.mp4", false, "Video",
       "", "clip_c"},
  };
  for (const Case& c : cases) PlaceVideo(Home(uid) + c.from, c.source);
  // Is not part of the cases and stays where it is. Its id tells that the first pass has got to
  // work.
  PlaceVideo(Home(uid) + "/Media/Clips/VID_20240101_111111.mp4", "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, "/Media/Clips/VID_20240101_111111.mp4") != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();

  // Filled in the order of cases, and read by the same index after the move; both loops must keep
  // that order.
  std::vector<util::Json> before;
  for (const Case& c : cases) {
    const uint64_t item = IdAt(uid, c.from);
    ASSERT_NE(item, 0u) << c.name;
    if (c.by_hand) MatchByHand(uid, item);
    // The states are set before the item is read, so that the snapshot contains them.
    SetStates(uid, item);
    before.push_back(Item(uid, item));
    ASSERT_EQ(before.back()["itemType"], c.type) << c.name << before.back().dump();
  }
  // All snapshots are taken by now, so a single requested pass meets all the moves at once and has
  // to tell the files apart.
  for (const Case& c : cases) {
    // A rename does not create folders, and several targets lie in folders that do not exist yet,
    // such as /Media/Clips/2024.
    fs::create_directories(fs::path(Home(uid) + c.to).parent_path());
    fs::rename(Home(uid) + c.from, Home(uid) + c.to);
  }
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] {
    return std::ranges::all_of(cases, [&](const Case& c) { return IdAt(uid, c.to) != 0; });
  })) << service_->Output();
  WaitStatus(uid, "Idle");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const uint64_t item = before[i]["id"].get<uint64_t>();
    // The id is the proof that the row was moved. A row deleted and built anew could show the same
    // title and match, but under another id.
    EXPECT_EQ(IdAt(uid, c.to), item);
    EXPECT_EQ(IdAt(uid, c.from), 0u);
    const util::Json after = Item(uid, item);
    EXPECT_EQ(after["path"], c.to);
    EXPECT_EQ(after["state"], before[i]["state"]);
    EXPECT_EQ(after["itemType"], c.type);
    // An empty expectation stands for the value before the move. The film moved to Night.Ride.mkv
    // is held against "777", the moved episode against what it had.
    EXPECT_EQ(after["tmdbId"], *c.tmdb_id ? util::Json(c.tmdb_id) : before[i]["tmdbId"]);
    EXPECT_EQ(after["title"], *c.title ? util::Json(c.title) : before[i]["title"]);
    for (const char* kept : {"parentTmdbId", "topTmdbId"}) EXPECT_EQ(after[kept], before[i][kept]) << kept;
    // Episodes are listed under their series.
    if (std::string_view(c.type) != "Episode") {
      EXPECT_EQ(Listed(uid, c.to), 1u);
    }
  }
}

// First a season folder is emptied but kept: on an ordinary disk that is a deletion, not a share
// that is away, so the library ends Idle without an error. Then a film moves between two libraries
// of one user, once with each library's pass coming first, and must keep its row and be listed at
// the new place only.
TEST_F(OfflineLibraryE2E, AnEmptiedFolderIsEmptiedAndAFilmMovedToAnotherLibraryIsListedOnce) {
  // A season folder whose one episode the user deleted, the folder kept.
  {
    const std::string uid = "offline-emptied";
    const std::string episode = "/TV/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
    PlaceVideo(Home(uid) + episode, "sdr_h264.mp4");
    // Stays in the library, so it is the season folder that becomes empty and not the whole of
    // /TV.
    PlaceVideo(Home(uid) + "/TV/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/TV"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, episode) != 0; }));
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t item = IdAt(uid, episode);
    SetStates(uid, item);
    fs::remove(Home(uid) + episode);
    ASSERT_TRUE(fs::is_empty(fs::path(Home(uid) + episode).parent_path()));
    // The second pass finds the folder as empty as the first one did, and must come to the same
    // result without raising an error.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
      ASSERT_TRUE(Eventually([&] { return IdAt(uid, episode) == 0; })) << service_->Output();
      util::Json library = WaitStatus(uid, "Idle");
      EXPECT_EQ(library["errorMessage"], "");
    }
    EXPECT_EQ(Listed(uid, episode), 0u);
    // Fetched through the client directly, because the status of the answer is what counts here:
    // an item that is gone answers 404.
    auto gone = service_->Client().Get("/media/" + std::to_string(item), User(uid));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
  }

  // A film moved from the root of one library into another library, and
  // each library's pass the first to see it.
  struct Case {
    const char* user;
    bool target_first;  // the pass of the library it went to sees it first
  };
  for (const Case& c : {Case{"offline-between-to", true}, Case{"offline-between-from", false}}) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string from = "/Downloads/Fight Club (1999).mkv";
    const std::string to = "/Films/Fight Club (1999)/Fight Club (1999).mkv";
    PlaceVideo(Home(uid) + from, "feature.mkv");
    // The target library starts as an empty folder, which has to exist when the library is added.
    fs::create_directories(Home(uid) + "/Films");
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Downloads"})"), 200);
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Films"})"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, from) != 0; }));
    const std::string downloads = WaitStatusAt(uid, "/Downloads", "Idle")["id"].dump();
    const std::string films = WaitStatusAt(uid, "/Films", "Idle")["id"].dump();
    const uint64_t item = IdAt(uid, from);
    SetStates(uid, item);
    const util::Json before = Item(uid, item);

    fs::create_directories(fs::path(Home(uid) + to).parent_path());
    fs::rename(Home(uid) + from, Home(uid) + to);
    // The order of this list is what the two cases differ in. The film is awaited at its new path
    // after each request, so with Downloads first it must have arrived before the pass of Films is
    // even asked for.
    for (const std::string& library : c.target_first ? std::vector{films, downloads} : std::vector{downloads, films}) {
      ASSERT_EQ(Send("POST", uid, "/medialib/" + library + "/scan"), 200);
      ASSERT_TRUE(Eventually([&] { return IdAt(uid, to) != 0; })) << service_->Output();
    }
    EXPECT_EQ(WaitStatusAt(uid, "/Downloads", "Idle")["errorMessage"], "");
    EXPECT_EQ(WaitStatusAt(uid, "/Films", "Idle")["errorMessage"], "");
    // Whichever pass came first, the film is still the row it was, not a new one in the second
    // library beside a deleted one in the first.
    EXPECT_EQ(IdAt(uid, to), item);
    EXPECT_EQ(IdAt(uid, from), 0u);
    EXPECT_EQ(Item(uid, item)["state"], before["state"]);
    EXPECT_EQ(Listed(uid, to), 1u);
    EXPECT_EQ(Listed(uid, from), 0u);
  }
}

// A disk image is mounted, stored, taken away and mounted again under another device number. A
// film renamed meanwhile, a clip renamed later, and a new file that got the inode of a deleted one
// are then checked in turn, each step building on the state the one before it left.
TEST_F(OfflineLibraryE2E, ADiskAttachedAgainUnderAnotherDeviceKeepsItsRowsThroughRenames) {
  const std::string uid = "offline-disk";
  testsupport::TempDir images;
  const std::string root = Home(uid) + "/Disk";
  fs::create_directories(root);
  // The image lies in the temporary folder declared above, so the disk guard ends first and the
  // image is still there when it does.
  LoopDisk disk(images.path() + "/disk.img");
  if (std::string error = disk.Make(root); !error.empty()) {
    GTEST_SKIP() << "a loop-mounted disk is not permitted here: " << error;
  }
  const std::string film = "/Disk/Fight Club (1999).mkv";
  const std::string clip = "/Disk/Clips/clip_a.mp4";
  PlaceVideo(Home(uid) + film, "feature.mkv");
  PlaceVideo(Home(uid) + clip, "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Disk"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0 && IdAt(uid, clip) != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  const uint64_t film_id = IdAt(uid, film);
  const uint64_t clip_id = IdAt(uid, clip);
  SetStates(uid, film_id);
  SetStates(uid, clip_id);
  const util::Json film_state = Item(uid, film_id)["state"];
  const util::Json clip_state = Item(uid, clip_id)["state"];
  // Kept for comparison after the disk is back. It is the number that the first pass saw.
  const int64_t first_device = DeviceOf(Home(uid) + film);

  // Away, the film is renamed on another machine; the disk comes back on
  // another loop device.
  disk.Unmount();
  const std::string elsewhere = images.path() + "/elsewhere";
  fs::create_directories(elsewhere);
  {
    // Lives in a block of its own, so this second mount of the same image has ended before the
    // disk is mounted at the library again.
    LoopDisk other(images.path() + "/disk.img");
    // An empty string means that the mount succeeded; otherwise the error text appears in the
    // failed assertion.
    ASSERT_EQ(other.Mount(elsewhere), "");
    fs::rename(elsewhere + "/Fight Club (1999).mkv", elsewhere + "/Fight.Club.1999.mkv");
  }
  ASSERT_EQ(disk.Mount(root), "");
  const std::string renamed = "/Disk/Fight.Club.1999.mkv";
  // A precondition of the test. With the same device number the renamed film could be recognised
  // by device and inode as on any disk, and the test would pass without showing anything.
  ASSERT_NE(DeviceOf(Home(uid) + renamed), first_device) << "the disk must come back under another device";
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, renamed) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(IdAt(uid, renamed), film_id);
  EXPECT_EQ(Item(uid, film_id)["state"], film_state);
  // The clip, seen in place, records the device it has now.
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  // Read from the table itself, over a connection of the test's own, to see what the pass has
  // recorded for the row.
  auto device = pqxx::nontransaction(conn).exec_params1("SELECT file_device FROM media_items WHERE id = $1", clip_id);
  EXPECT_EQ(device[0].as<int64_t>(), DeviceOf(Home(uid) + clip));

  // Renamed in place from now on.
  const std::string clip_renamed = "/Disk/Clips/clip_c.mp4";
  fs::rename(Home(uid) + clip, Home(uid) + clip_renamed);
  // The clip stayed in place when the disk came back, so this is its first rename since the device
  // number changed; its row has to be found under the new number.
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, clip_renamed) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  EXPECT_EQ(IdAt(uid, clip_renamed), clip_id);
  EXPECT_EQ(Item(uid, clip_id)["state"], clip_state);
  EXPECT_EQ(Item(uid, clip_id)["title"], "clip_c");

  // A new file of the same size that takes the inode of a deleted clip at
  // once is another file.
  const std::string reused = "/Disk/Clips/clip_d.mp4";
  // Taken before the file is deleted, as the number can only be asked of an existing file.
  const int64_t inode = InodeOf(Home(uid) + clip_renamed);
  fs::remove(Home(uid) + clip_renamed);
  PlaceVideo(Home(uid) + reused, "sdr_h264.mp4");
  // Whether a freed inode is handed out at once is up to the file system. Without that the case
  // does not arise, and only the rest of this test is left out.
  if (InodeOf(Home(uid) + reused) != inode) GTEST_SKIP() << "the file system gave the new file another inode";
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, reused) != 0; })) << service_->Output();
  WaitStatus(uid, "Idle");
  // Same device, same inode and same size, yet the new file must not inherit the row of the
  // deleted clip.
  EXPECT_NE(IdAt(uid, reused), clip_id);
  EXPECT_TRUE(Item(uid, clip_id).is_null()) << "the deleted clip's row goes";
  const util::Json fresh = Item(uid, IdAt(uid, reused));
  // Searched in the text of the whole item, so it holds whether the new item has an empty state or
  // none at all.
  EXPECT_EQ(fresh.dump().find(R"("isFavorite":true)"), std::string::npos) << fresh.dump();
  EXPECT_EQ(fresh["title"], "clip_d");
}

// Unlike a rename, nothing of the old file remains here: path and inode are both new. What ties
// the two together is that the new file is the same film or the same episode, so the states have
// to pass over to whatever item now stands at the new path. The id is not compared.
TEST_F(OfflineLibraryE2E, AFileReplacedByAnotherReleaseKeepsTheStates) {
  const std::string uid = "offline-replaced";
  struct Case {
    const char* name;
    std::string old_file;
    std::string new_file;
    const char* source;
  };
  const Case cases[] = {
      {"a film", "/Media/Fight Club (1999)/Fight.Club.1999.720p.mkv",
       "/Media/Fight Club (1999)/Fight.Club.1999.1080p.mkv", "feature.mkv"},
      {"an episode", "/Media/Game of Thrones/Season 1/Game.of.Thrones.S01E02.720p.mkv",
       "/Media/Game of Thrones/Season 1/Game.of.Thrones.S01E02.1080p.mkv", "sdr_h264.mp4"},
  };
  for (const Case& c : cases) PlaceVideo(Home(uid) + c.old_file, c.source);
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually(
      [&] { return std::ranges::all_of(cases, [&](const Case& c) { return IdAt(uid, c.old_file) != 0; }); }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  std::vector<util::Json> before;
  for (const Case& c : cases) {
    SetStates(uid, IdAt(uid, c.old_file));
    before.push_back(Item(uid, IdAt(uid, c.old_file)));
  }
  // What a download manager's upgrade does between two passes: the new
  // release is another file, not the old one renamed.
  for (const Case& c : cases) {
    // The new file is written while the old one still exists, so it cannot get the old one's inode
    // and pass for a rename.
    PlaceVideo(Home(uid) + c.new_file, c.source);
    fs::remove(Home(uid) + c.old_file);
  }
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] {
    return std::ranges::all_of(cases, [&](const Case& c) { return IdAt(uid, c.new_file) != 0; });
  })) << service_->Output();
  WaitStatus(uid, "Idle");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IdAt(uid, c.old_file), 0u);
    const util::Json now = Item(uid, IdAt(uid, c.new_file));
    EXPECT_EQ(now["tmdbId"], before[i]["tmdbId"]);
    // The default turns an item without a state into an empty object, so a lost state shows up as
    // a failed comparison with the item printed.
    EXPECT_EQ(now.value("state", util::Json::object()), before[i]["state"]) << now.dump();
  }
}

// The pass is slowed down so that the share can be unmounted while its films are still being
// built. Films not yet stored must not be reported as broken files, and once the share is back the
// ordinary passes have to pick them up without a request.
TEST_F(OfflineLibraryE2E, FilesOfAShareUnmountedDuringASlowPassAreStoredOnceItIsBack) {
  const std::string uid = "offline-slow";
  testsupport::TempDir shares;
  const std::string source = shares.path() + "/share";
  constexpr int kFilms = 8;
  // Films, each stored as soon as it is built.
  for (int i = 0; i < kFilms; ++i) {
    // The titles run from Slow Film A to Slow Film H, with the TMDB ids 900 to 907, so each film
    // has a match of its own.
    const std::string title = fmt::format("Slow Film {}", static_cast<char>('A' + i));
    AddFilm(900 + i, title, "2001-03-01");
    PlaceVideo(fmt::format("{}/{} (2001).mkv", source, title), "feature.mkv");
  }
  fs::create_directories(Home(uid) + "/Slow/Share");
  PlaceVideo(Home(uid) + "/Slow/Local/VID_20240101_101010.mp4", "sdr_h264.mp4");
  BindMount share;
  if (int error = share.Mount(source, Home(uid) + "/Slow/Share"); error != 0) {
    GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
  }
  // Counts the films of the share that are in the catalogue, by asking for each path. It goes from
  // 0 to kFilms and is used both to catch the middle of the pass and to see its completion.
  auto stored = [&] {
    int n = 0;
    for (int i = 0; i < kFilms; ++i) {
      n += IdAt(uid, fmt::format("/Slow/Share/Slow Film {} (2001).mkv", static_cast<char>('A' + i))) != 0;
    }
    return n;
  };
  // Delays the answers of the fake TMDB and so keeps the pass busy with the films. Without it all
  // of them could be stored before the share is unmounted.
  tmdb_->SetDefaultDelay(std::chrono::milliseconds(400));
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Slow"})"), 200);
  // Later passes come every second, without a request.
  const std::string id = Library(uid)["id"].dump();
  Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " + id);
  ASSERT_TRUE(Library(uid).is_object());
  // At least one film must be in, which shows that the pass has reached the share and is at work
  // on it.
  ASSERT_TRUE(Eventually([&] { return stored() >= 1; })) << service_->Output();
  share.Unmount();
  // A pass after the slow one finds the share away.
  ASSERT_TRUE(Eventually([&] {
    return Library(uid).value("errorMessage", "").find("not mounted") != std::string::npos;
  })) << service_->Output();
  // The slow answers have done their work; the films that remain can be matched at full speed when
  // the share returns.
  tmdb_->SetDefaultDelay(std::chrono::milliseconds(0));
  // Shows that the unmount hit the pass in the middle. With all eight films stored already, the
  // rest of the test would prove nothing.
  ASSERT_LT(stored(), kFilms) << "the share must go while the pass builds\n" << service_->Output();
  const std::string output = service_->Output();
  // Files that vanished with the share are no parsing failures, so neither that message nor the
  // full path of a film on the share may appear in the output.
  EXPECT_EQ(output.find("媒体元数据解析失败: path=/Slow/Share"), std::string::npos) << output;
  EXPECT_EQ(output.find(Home(uid) + "/Slow/Share/Slow Film"), std::string::npos) << output;

  // Back, the ordinary passes store the rest.
  ASSERT_EQ(share.Mount(source, Home(uid) + "/Slow/Share"), 0);
  // No scan is requested after the mount; the passes of the one-second interval have to store the
  // missing films by themselves.
  ASSERT_TRUE(Eventually([&] { return stored() == kFilms; })) << service_->Output();
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 300}' WHERE id = " + id);
}

// The library's message for the one share that stopped answering.
std::string SilentShareMessage(const std::string& share) {
  // The words in brackets are the system's text for ENOTCONN, which a FUSE mount returns once the
  // process that serves it is gone. The share is given as a path below the user's home.
  return "Scan failed: share does not answer (Transport endpoint is not connected), its items are kept: " + share;
}

// Here the mount stays in place but fails on access, unlike an unmounted share, which leaves a
// bare folder. The share is cut off in the middle of the first pass, and the films still missing
// must be stored once it answers again, whether the next pass comes by interval or by a scan of
// all libraries.
TEST_F(OfflineLibraryE2E, FilesOfAShareThatStopsAnsweringMidPassAreStoredOnceItAnswers) {
  struct Case {
    const char* user;
    // The two cases use 1000 to 1005 and 1010 to 1015, so with six films each their ids do not
    // overlap in the one fake TMDB.
    int first_film;  // TMDB id of its first film
    bool scheduled;  // later passes come by the scan interval, else by a scan of all libraries
  };
  const Case cases[] = {{"silent-scheduled", 1000, true}, {"silent-scan-all", 1010, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    testsupport::TempDir shares;
    const std::string source = shares.path() + "/share";
    constexpr int kFilms = 6;
    std::vector<std::string> films;
    for (int i = 0; i < kFilms; ++i) {
      // The title depends on the case too, Quiet Film A or Silent Film A, so a film of one case is
      // not found by the name of the other's.
      const std::string title = fmt::format("{} Film {}", c.scheduled ? "Quiet" : "Silent", static_cast<char>('A' + i));
      AddFilm(c.first_film + i, title, "2002-05-01");
      PlaceVideo(fmt::format("{}/{} (2002).mkv", source, title), "feature.mkv");
      films.push_back(fmt::format("/Drop/Share/{} (2002).mkv", title));
    }
    fs::create_directories(Home(uid) + "/Drop/Share");
    PlaceVideo(Home(uid) + "/Drop/Local/VID_20240101_101010.mp4", "sdr_h264.mp4");
    testsupport::FuseShare share;
    if (std::string error = share.Mount(source, Home(uid) + "/Drop/Share"); !error.empty()) {
      GTEST_SKIP() << "a FUSE share cannot be mounted here: " << error;
    }
    // Counts which of the share's films have an id by now, from none up to kFilms.
    auto stored = [&] { return std::ranges::count_if(films, [&](const std::string& f) { return IdAt(uid, f) != 0; }); };
    tmdb_->SetDefaultDelay(std::chrono::milliseconds(400));
    ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Drop"})"), 200);
    const std::string id = Library(uid)["id"].dump();
    if (c.scheduled) {
      Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " + id);
      ASSERT_TRUE(Library(uid).is_object());
    }
    ASSERT_TRUE(Eventually([&] { return stored() >= 1; })) << service_->Output();
    share.Kill();
    // In the silent-scan-all case no pass has been requested since the library was added, so the
    // message must appear without another request.
    EXPECT_TRUE(Eventually([&] { return Library(uid).value("errorMessage", "") == SilentShareMessage("/Drop/Share"); }))
        << Library(uid).dump() << service_->Output();
    tmdb_->SetDefaultDelay(std::chrono::milliseconds(0));
    // Some films must still be missing at this point, or there would be nothing left to store
    // after the recovery.
    ASSERT_LT(stored(), kFilms) << "the share must stop answering while the pass builds\n" << service_->Output();
    EXPECT_EQ(service_->Output().find("媒体元数据解析失败: path=/Drop/Share"), std::string::npos) << service_->Output();

    ASSERT_EQ(share.Recover(), "");
    // The scheduled case sends nothing and relies on its interval. The other one asks for all
    // libraries at once, without naming this one.
    if (!c.scheduled) {
      ASSERT_EQ(Send("POST", uid, "/medialib/scan"), 200);
    }
    EXPECT_TRUE(Eventually([&] { return stored() == kFilms; })) << service_->Output();
    EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
    if (c.scheduled) Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 300}' WHERE id = " + id);
  }
}

// The share is cut off between two passes, when its film is already stored and has its states. The
// library reports the error, but the film stays visible and unchanged, and a new file beside the
// share is added as usual.
TEST_F(OfflineLibraryE2E, AShareThatDoesNotAnswerIsNamedOnTheLibraryAndKeepsItsItems) {
  const std::string uid = "silent-named";
  testsupport::TempDir shares;
  const std::string source = shares.path() + "/share";
  PlaceVideo(source + "/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo(Home(uid) + "/Lib/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
  // The share lies two folders below the library. The message has to name /Lib/Nas/Share itself,
  // neither the library /Lib nor the folder Nas between them.
  fs::create_directories(Home(uid) + "/Lib/Nas/Share");
  testsupport::FuseShare share;
  if (std::string error = share.Mount(source, Home(uid) + "/Lib/Nas/Share"); !error.empty()) {
    GTEST_SKIP() << "a FUSE share cannot be mounted here: " << error;
  }
  const std::string film = "/Lib/Nas/Share/Fight Club (1999).mkv";
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Lib"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  const uint64_t film_id = IdAt(uid, film);
  SetStates(uid, film_id);
  const util::Json before = Item(uid, film_id);

  share.Kill();
  // Beside the share, the library goes on.
  const std::string added = "/Lib/Local/VID_20240101_121212.mp4";
  PlaceVideo(Home(uid) + added, "sdr_h264.mp4");
  // The second round makes sure that the item survives repeated passes over the silent share, and
  // that the message stays on the library while nothing has changed.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    EXPECT_EQ(WaitStatus(uid, "Error")["errorMessage"], SilentShareMessage("/Lib/Nas/Share"));
    EXPECT_EQ(Item(uid, film_id), before);
    EXPECT_EQ(Listed(uid, film), 1u);
    EXPECT_NE(IdAt(uid, added), 0u);
  }

  ASSERT_EQ(share.Recover(), "");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  EXPECT_EQ(Item(uid, film_id), before);
}

// A folder that contains a mount can be renamed, and the mount moves with it. For the library the
// old mount point has disappeared and the same files appear under another path, which must count
// as a move and not as a share that is away.
TEST_F(OfflineLibraryE2E, AMountMovedWithItsParentFolderKeepsItsItems) {
  const std::string uid = "moved-mount";
  testsupport::TempDir shares;
  const std::string source = shares.path() + "/disk";
  PlaceVideo(source + "/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo(source + "/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
  fs::create_directories(Home(uid) + "/Move/Shares/Disk");
  BindMount share;
  if (int error = share.Mount(source, Home(uid) + "/Move/Shares/Disk"); error != 0) {
    GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
  }
  const char* files[] = {"/Fight Club (1999).mkv", "/Clips/VID_20240101_101010.mp4"};
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Move"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, std::string("/Move/Shares/Disk") + files[1]) != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  std::vector<uint64_t> ids;
  std::vector<util::Json> before;
  // Ids and snapshots are gathered in the order of files, so the checks after the move can use the
  // same index for all three.
  for (const char* file : files) {
    ids.push_back(IdAt(uid, std::string("/Move/Shares/Disk") + file));
    SetStates(uid, ids.back());
    before.push_back(Item(uid, ids.back()));
  }

  // The mount goes along with the folder it lies in.
  fs::rename(Home(uid) + "/Move/Shares", Home(uid) + "/Move/Moved");
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  EXPECT_TRUE(Eventually([&] { return IdAt(uid, std::string("/Move/Moved/Disk") + files[0]) != 0; }))
      << service_->Output();
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(IdAt(uid, std::string("/Move/Moved/Disk") + files[i]), ids[i]);
    // The old path must have no item, or the same file would be in the catalogue under both
    // places.
    EXPECT_EQ(IdAt(uid, std::string("/Move/Shares/Disk") + files[i]), 0u);
    EXPECT_EQ(Listed(uid, std::string("/Move/Moved/Disk") + files[i]), 1u);
    const util::Json now = Item(uid, ids[i]);
    EXPECT_EQ(now["tmdbId"], before[i]["tmdbId"]);
    EXPECT_EQ(now["state"], before[i]["state"]) << now.dump();
  }
  // Back where the guard unmounts it.
  fs::rename(Home(uid) + "/Move/Moved", Home(uid) + "/Move/Shares");
}

// A bind mount makes one folder reachable under two paths, so comparing path names alone does not
// show that two libraries share files. The refusal must be the one that a plainly nested path
// would get, and a bound folder that has nothing to do with the existing library must still be
// accepted.
TEST_F(OfflineLibraryE2E, ALibraryBoundOverAnotherLibrarysFolderIsRefusedAsANestedOneIs) {
  struct Case {
    const char* user;
    const char* existing;  // the library there first
    const char* from;      // the folder bound...
    const char* to;        // ...over this one
    const char* created;
    const char* refusal;  // with the existing library's id; "" when accepted
  };
  // In bound-below-the-library the new library /Other is not below /Movies by its name, but its
  // files also appear in /Movies/Bound, so it is refused as a sub-path of /Movies. In bound-around
  // it is the other way round: /All shows the folder Action, which is a library already.
  const Case cases[] = {
      {"bound-same", "/Movies", "/Movies", "/Films", "/Films", "路径已被其他媒体库使用: /Films (媒体库ID: {})"},
      {"bound-inside", "/Movies", "/Movies/Action", "/Action", "/Action",
       "路径被其他媒体库包含: /Action 是 /Movies 的子路径 (媒体库ID: {})"},
      {"bound-below-the-library", "/Movies", "/Other", "/Movies/Bound", "/Other",
       "路径被其他媒体库包含: /Other 是 /Movies 的子路径 (媒体库ID: {})"},
      {"bound-around", "/Movies/Action", "/Movies", "/All", "/All",
       "路径包含其他媒体库的路径: /All 包含 /Movies/Action (媒体库ID: {})"},
      {"bound-apart", "/Movies", "/Elsewhere", "/Series", "/Series", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    // Some cases name the same folder twice or one inside the other; creating a folder that exists
    // is no error.
    for (const char* folder : {c.existing, c.from, c.to}) fs::create_directories(Home(uid) + folder);
    // The first library is added before anything is bound, so it is the second request that has to
    // notice the overlap.
    ASSERT_EQ(Send("POST", uid, "/medialib", util::Json{{"path", c.existing}}.dump()), 200);
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    BindMount bound;
    if (int error = bound.Mount(Home(uid) + c.from, Home(uid) + c.to); error != 0) {
      GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
    }
    // Sent through the client directly, because the text of the refusal is checked and not only
    // the status.
    auto res =
        service_->Client().Post("/medialib", User(uid), util::Json{{"path", c.created}}.dump(), "application/json");
    ASSERT_TRUE(res);
    if (*c.refusal == '\0') {
      EXPECT_EQ(res->status, 200) << res->body;
      EXPECT_EQ(Get(uid, "/medialib").size(), 2u);
      continue;
    }
    EXPECT_EQ(res->status, 400);
    // The refusal texts are filled in at run time with the id of the library that was there first,
    // hence fmt::runtime: they are no constants that the compiler could check.
    EXPECT_EQ(util::Json::parse(res->body).value("error", ""),
              "invalid request: " + fmt::format(fmt::runtime(c.refusal), id))
        << res->body;
    // The refused library must not have been added all the same; the existing one remains the only
    // one.
    EXPECT_EQ(Get(uid, "/medialib").size(), 1u);
  }
}

// The path of one folder is longer than an index entry in PostgreSQL can be. Its film is left out,
// while the films and the clip next to it are stored and the library ends without an error.
TEST_F(OfflineLibraryE2E, AFolderPathTooLongForTheCatalogueIsSkippedAndTheFilmsBesideItAreStored) {
  const std::string uid = "long-path";
  // Names that do not compress, as the index meets them.
  std::mt19937 random(67);
  std::string folder = "/Long";
  // Each step adds a slash and 230 characters, which stays within the 255 bytes a single name may
  // have on Linux. Starting from the 5 of /Long, twelve steps give 2777 and the thirteenth 3008,
  // where the loop ends.
  while (folder.size() < 2800) {
    std::string name;
    for (int i = 0; i < 230; ++i) name.push_back("0123456789abcdef"[random() % 16]);
    folder += "/" + name;
  }
  PlaceVideo(Home(uid) + folder + "/Fight Club (1999).mkv", "feature.mkv");
  std::vector<std::string> films;
  for (int i = 0; i < 3; ++i) {
    const std::string title = fmt::format("Long Way {}", static_cast<char>('A' + i));
    AddFilm(1100 + i, title, "2003-07-01");
    // By name this folder comes after the long one, whose names consist of the digits and the
    // letters a to f.
    films.push_back(fmt::format("/Long/z Films/{} (2003).mkv", title));
    PlaceVideo(Home(uid) + films.back(), "feature.mkv");
  }
  films.push_back("/Long/VID_20240101_101010.mp4");
  PlaceVideo(Home(uid) + films.back(), "sdr_h264.mp4");

  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Long"})"), 200);
  // Not an assertion that ends the test, so the checks of the output below still run and help to
  // explain a film that is missing.
  EXPECT_TRUE(Eventually([&] {
    return std::ranges::all_of(films, [&](const std::string& film) { return IdAt(uid, film) != 0; });
  })) << service_->Output();
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  const std::string output = service_->Output();
  // Only the first 200 characters of the folder are looked for, so the message may shorten the
  // path and still name it.
  EXPECT_NE(output.find("路径: " + folder.substr(0, 200)), std::string::npos) << output;
  // These words are from PostgreSQL's own error for an oversized index entry. Their absence shows
  // that the path was held back before the database had to reject it.
  EXPECT_EQ(output.find("index row size"), std::string::npos) << output;
}

// The share is mounted and answers, but it is empty, which could be a deletion or a fault. Its
// items are therefore hidden from the answers and held for a time, with an error on the library
// that says so. When the files are listed again within that time, the same rows must come back
// with their states.
TEST_F(OfflineLibraryE2E, AShareThatListsNothingIsHiddenAndSaidUntilItListsAgain) {
  struct Case {
    const char* user;
    std::string library;
    std::string mount;  // the library folder or below it
  };
  const Case cases[] = {
      {"listless-sub", "/Library", "/Library/Share"},
      {"listless-root", "/Root", "/Root"},
  };
  testsupport::TempDir shares;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string uid = c.user;
    const std::string source = shares.path() + "/" + uid;
    // Lies beside the source in the same temporary folder, so moving the entries there and back is
    // a plain rename within one file system.
    const std::string empty = shares.path() + "/" + uid + "-empty";
    fs::create_directories(empty);
    PlaceVideo(source + "/Fight Club (1999).mkv", "feature.mkv");
    PlaceVideo(source + "/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
    if (c.mount != c.library) PlaceVideo(Home(uid) + c.library + "/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
    fs::create_directories(Home(uid) + c.mount);
    BindMount share;
    if (int error = share.Mount(source, Home(uid) + c.mount); error != 0) {
      GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
    }
    const std::string film = c.mount + "/Fight Club (1999).mkv";
    const std::string clip = c.mount + "/Clips/VID_20240101_101010.mp4";
    ASSERT_EQ(Send("POST", uid, "/medialib", util::Json{{"path", c.library}}.dump()), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0 && IdAt(uid, clip) != 0; }));
    const std::string id = WaitStatus(uid, "Idle")["id"].dump();
    const uint64_t film_id = IdAt(uid, film);
    const uint64_t clip_id = IdAt(uid, clip);
    SetStates(uid, film_id);
    SetStates(uid, clip_id);
    const util::Json film_before = Item(uid, film_id);
    const util::Json clip_before = Item(uid, clip_id);

    // The share lists nothing for a while: what it held is set aside on its
    // own file system (a mount of another one at its point is another disk).
    const std::vector<std::string> entries = {"/Fight Club (1999).mkv", "/Clips"};
    // The bind mount shows the source folder itself, so moving the entries out of it empties the
    // mounted share at once, without touching the mount.
    for (const std::string& entry : entries) fs::rename(source + entry, empty + entry);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
      util::Json library = WaitStatus(uid, "Error");
      // The pattern has to match the whole message. The end of the hold varies from run to run and
      // is matched only by its form, such as 2024-01-01T10:10:10Z; the 2 files are the film and
      // the clip.
      EXPECT_THAT(library["errorMessage"].get<std::string>(),
                  ::testing::MatchesRegex("Scan failed: folder lists no files, its 2 files are held until "
                                          "[-0-9]+T[:0-9]+Z \\(kept for 30 seconds\\): " +
                                          c.mount));
      // Here the items are out of sight while held. With a share that is not mounted or does not
      // answer, they stay visible instead.
      EXPECT_TRUE(Item(uid, film_id).is_null());
      EXPECT_TRUE(Item(uid, clip_id).is_null());
      const std::string answers = Answers(uid, "Fight");
      EXPECT_EQ(testsupport::Occurrences(answers, IdKey(film_id)), 0u) << answers;
      EXPECT_EQ(testsupport::Occurrences(answers, IdKey(clip_id)), 0u) << answers;
      // Only the clip in Local is left to count, and the case whose library folder is the mount
      // itself has no such clip.
      EXPECT_EQ(Library(uid)["videoCount"], c.mount != c.library ? 1 : 0);
    }

    for (const std::string& entry : entries) fs::rename(empty + entry, source + entry);
    ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
    // Compared with the old ids and not just with 0, since new rows for the same paths would have
    // lost the states.
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) == film_id && IdAt(uid, clip) == clip_id; }))
        << service_->Output();
    EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
    for (const auto& [item, before] : {std::pair{film_id, film_before}, std::pair{clip_id, clip_before}}) {
      const util::Json now = Item(uid, item);
      EXPECT_EQ(now["state"], before["state"]) << now.dump();
      EXPECT_EQ(now["tmdbId"], before["tmdbId"]);
      EXPECT_EQ(Listed(uid, before["path"].get<std::string>()), 1u);
    }
  }
}

// Without a recorded mount point the library cannot tell an absent disk from deleted files, so the
// pass hides the items as ordinary deletions and reports no error. The rows are only held,
// however, and the disk is back before the hold ends, so they return under their old ids.
TEST_F(OfflineLibraryE2E, AShareAwayFromAPassWithNoMountsRecordedComesBackWithItsStates) {
  const std::string uid = "away-upgrade";
  testsupport::TempDir disks;
  const std::string first = disks.path() + "/" + uid + "-a";
  PlaceVideo(first + "/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo(first + "/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv", "sdr_h264.mp4");
  PlaceVideo(Home(uid) + "/Lib/Local/VID_20240101_111111.mp4", "sdr_h264.mp4");
  const std::string point = Home(uid) + "/Lib/Disk";
  fs::create_directories(point);
  BindMount disk;
  if (int error = disk.Mount(first, point); error != 0) {
    GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(error);
  }
  const std::string film = "/Lib/Disk/Fight Club (1999).mkv";
  const std::string episode = "/Lib/Disk/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Lib"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) != 0 && IdAt(uid, episode) != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  // The film and the episode, in the order in which before is filled and the checks at the end
  // read them.
  const std::vector<uint64_t> ids = {IdAt(uid, film), IdAt(uid, episode)};
  std::vector<util::Json> before;
  for (uint64_t item : ids) {
    SetStates(uid, item);
    before.push_back(Item(uid, item));
  }

  // As a library of the previous release: no mount points recorded.
  disk.Unmount();
  Sql("UPDATE media_libraries SET mount_points = NULL WHERE id = " + id);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) == 0 && IdAt(uid, episode) == 0; })) << service_->Output();
  // No error, in contrast to a library that knows its mount points and reports the missing one.
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  const std::string answers = Answers(uid, "Fight");
  for (uint64_t item : ids) {
    EXPECT_TRUE(Item(uid, item).is_null());
    EXPECT_EQ(testsupport::Occurrences(answers, IdKey(item)), 0u) << answers;
  }

  ASSERT_EQ(disk.Mount(first, point), 0);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, film) == ids[0] && IdAt(uid, episode) == ids[1]; }))
      << service_->Output();
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  for (size_t i = 0; i < ids.size(); ++i) {
    const util::Json now = Item(uid, ids[i]);
    EXPECT_EQ(now["state"], before[i]["state"]) << now.dump();
    EXPECT_EQ(now["tmdbId"], before[i]["tmdbId"]);
  }
  // The series is listed once, with its episode.
  auto shows = service_->Client().Get("/media?category=tv&pageSize=200", User(uid));
  ASSERT_TRUE(shows);
  // A second series here would mean that the returning episode had been given a new one instead of
  // the one that was held with it.
  EXPECT_EQ(util::Json::parse(shows->body)["items"].size(), 1u) << shows->body;
}

// A deletion has two stages. The pass that misses the files hides their items from the answers
// straight away but leaves the rows in the table; a later pass removes the rows once the hold is
// over. The series and the season go the same way as the episodes they belonged to.
TEST_F(OfflineLibraryE2E, AnOrdinaryDeleteIsGoneFromEveryAnswerAtOnceAndFromTheTableAfterTheHold) {
  const std::string uid = "gone-ordinary";
  AddFilm(777, "Night Ride", "2010-05-01");
  const std::string season = "/Media/Shows/Game of Thrones/Season 1";
  // The film has to stay last: it is reached through gone.back() below, while the episodes go with
  // their season folder.
  const std::vector<std::string> gone = {season + "/Game.of.Thrones.S01E01.mkv", season + "/Game.of.Thrones.S01E02.mkv",
                                         "/Media/Films/Fight Club (1999).mkv"};
  const std::string kept = "/Media/Films/Night Ride (2010).mkv";
  for (const std::string& path : gone)
    PlaceVideo(Home(uid) + path, path.ends_with("1999).mkv") ? "feature.mkv" : "sdr_h264.mp4");
  PlaceVideo(Home(uid) + kept, "feature.mkv");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] {
    return IdAt(uid, kept) != 0 && std::ranges::all_of(gone, [&](const std::string& p) { return IdAt(uid, p) != 0; });
  })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  std::vector<uint64_t> ids;
  for (const std::string& path : gone) {
    ids.push_back(IdAt(uid, path));
    SetStates(uid, ids.back());
  }
  {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    // The series and the season have no file of their own to look up by path, so their ids are
    // read from the table.
    for (const auto& row : pqxx::nontransaction(conn).exec_params(
             "SELECT id FROM media_items WHERE user_id = $1 AND item_type IN ('Series', 'Season')", uid)) {
      ids.push_back(row[0].as<uint64_t>());
    }
  }
  // Two episodes, one film, one series and one season. The number is used again when the rows in
  // the table are counted.
  ASSERT_EQ(ids.size(), 5u);

  fs::remove_all(Home(uid) + season);
  fs::remove(Home(uid) + gone.back());
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, gone.back()) == 0; })) << service_->Output();
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  const std::string answers = Answers(uid, "Fight");
  for (uint64_t item : ids) {
    EXPECT_TRUE(Item(uid, item).is_null()) << item;
    EXPECT_EQ(testsupport::Occurrences(answers, IdKey(item)), 0u) << answers;
  }
  EXPECT_EQ(Listed(uid, kept), 1u);
  // Awaited and not read once, so the test does not depend on the count being up to date in the
  // moment the items disappear.
  EXPECT_TRUE(Eventually([&] { return Library(uid)["videoCount"] == 1; })) << Library(uid).dump();
  // Together with the checks above this shows the first stage: all five are out of the answers,
  // and all five still have their rows.
  EXPECT_EQ(RowsInTable(ids), 5) << "held, not deleted";

  // Once the hold has passed, a pass deletes them, though nothing changed.
  Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 1}' WHERE id = " + id);
  ASSERT_TRUE(Library(uid).is_object());
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  // The wait covers the whole hold and a minute more, in which a pass of the one-second interval
  // has to come by and delete the rows.
  EXPECT_TRUE(Eventually([&] { return RowsInTable(ids) == 0; }, std::chrono::seconds(kHoldSeconds + 60)))
      << service_->Output();
  EXPECT_NE(IdAt(uid, kept), 0u);
  EXPECT_EQ(WaitStatus(uid, "Idle")["errorMessage"], "");
  Sql("UPDATE media_libraries SET scan_setting = '{\"scanInterval\": 300}' WHERE id = " + id);
}

// The film goes back and forth between two libraries of one user, and after each move both are
// scanned at once. One pass misses the file while the other finds it, in whatever order, and the
// film must come out of it as the same row with the same state.
TEST_F(OfflineLibraryE2E, AFilmMovedBetweenLibrariesWhileBothPassRunKeepsItsRow) {
  const std::string uid = "gone-two-passes";
  const std::array<std::string, 2> places = {"/A/Fight Club (1999).mkv", "/B/Fight Club (1999)/Fight Club (1999).mkv"};
  PlaceVideo(Home(uid) + places[0], "feature.mkv");
  // One clip stays in each library, so neither of them is without files when the film is in the
  // other.
  PlaceVideo(Home(uid) + "/B/Clips/VID_20240101_101010.mp4", "sdr_h264.mp4");
  PlaceVideo(Home(uid) + "/A/Clips/VID_20240101_111111.mp4", "sdr_h264.mp4");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/A"})"), 200);
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/B"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, places[0]) != 0; }));
  WaitStatusAt(uid, "/A", "Idle");
  WaitStatusAt(uid, "/B", "Idle");
  const uint64_t film = IdAt(uid, places[0]);
  SetStates(uid, film);
  const util::Json state = Item(uid, film)["state"];
  // Odd rounds move the film from /A to /B and even ones back: in round 1 from is places[0] and to
  // is places[1], in round 2 the reverse. After six rounds it is in /A again.
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    const std::string& from = places[(round + 1) % 2];
    const std::string& to = places[round % 2];
    fs::create_directories(fs::path(Home(uid) + to).parent_path());
    fs::rename(Home(uid) + from, Home(uid) + to);
    // Both libraries' passes at once.
    ASSERT_EQ(Send("POST", uid, "/medialib/scan"), 200);
    ASSERT_TRUE(Eventually([&] { return IdAt(uid, to) == film; })) << service_->Output();
    // Both passes must have ended before the next round renames the film, so that each round
    // starts from a settled state.
    WaitStatusAt(uid, "/A", "Idle");
    WaitStatusAt(uid, "/B", "Idle");
    EXPECT_EQ(IdAt(uid, to), film);
    EXPECT_EQ(Item(uid, film)["state"], state);
    EXPECT_EQ(Listed(uid, to), 1u);
  }
}

// Two files of one film have different states, one a position and the other a favourite mark. When
// a single new release takes the place of both, its item must carry the two together and not just
// those of one predecessor.
TEST_F(OfflineLibraryE2E, TwoReleasesReplacedByOneGiveItTheirStates) {
  const std::string uid = "gone-two-releases";
  const std::string folder = "/Media/Fight Club (1999)";
  const std::string low = folder + "/Fight.Club.1999.720p.mkv";
  const std::string high = folder + "/Fight.Club.1999.1080p.mkv";
  const std::string best = folder + "/Fight.Club.1999.2160p.mkv";
  PlaceVideo(Home(uid) + low, "feature.mkv");
  PlaceVideo(Home(uid) + high, "feature.mkv");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, low) != 0 && IdAt(uid, high) != 0; }));
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  ASSERT_EQ(Send("PATCH", uid, "/media/" + std::to_string(IdAt(uid, low)) + "/watch-state", R"({"progressSeconds":7})"),
            200);
  ASSERT_EQ(Send("PUT", uid, "/media/" + std::to_string(IdAt(uid, high)) + "/favorite"), 200);
  // Written before the old releases are removed, so it cannot take over an inode from either of
  // them.
  PlaceVideo(Home(uid) + best, "feature.mkv");
  fs::remove(Home(uid) + low);
  fs::remove(Home(uid) + high);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, best) != 0 && IdAt(uid, low) == 0 && IdAt(uid, high) == 0; }))
      << service_->Output();
  WaitStatus(uid, "Idle");
  const util::Json state = Item(uid, IdAt(uid, best)).value("state", util::Json::object());
  EXPECT_EQ(state.value("progressSeconds", 0), 7) << state.dump();
  EXPECT_EQ(state.value("isFavorite", false), true) << state.dump();
}

// Some file systems have no lasting inode numbers and hand them out anew at each mount. Two
// episodes of equal content and equal time are renamed while the stick is away, and come back with
// the first one's number on the second one. The states must follow the episodes, not the numbers.
TEST_F(OfflineLibraryE2E, EqualFilesOnAStickThatNumbersInodesAtEachMountKeepTheirOwnStates) {
  const std::string uid = "gone-exfat";
  testsupport::TempDir images;
  const std::string root = Home(uid) + "/Stick";
  fs::create_directories(root);
  LoopDisk stick(images.path() + "/stick.img", LoopDisk::kExfat);
  if (std::string error = stick.Make(root); !error.empty()) {
    GTEST_SKIP() << "a FUSE exFAT stick cannot be mounted here: " << error;
  }
  const std::string folder = "/Stick/Game of Thrones";
  const std::array<std::string, 2> names = {folder + "/Game.of.Thrones.S01E01.mkv",
                                            folder + "/Game.of.Thrones.S01E02.mkv"};
  const std::array<std::string, 2> renamed = {folder + "/Game of Thrones - S01E01.mkv",
                                              folder + "/Game of Thrones - S01E02.mkv"};
  const auto time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const std::string& name : names) {
    PlaceVideo(Home(uid) + name, "sdr_h264.mp4");
    // Both files come from the same video and get the same time, in whole seconds, so neither size
    // nor time can tell them apart.
    fs::last_write_time(Home(uid) + name, std::chrono::floor<std::chrono::seconds>(time));
  }
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Stick"})"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, names[0]) != 0 && IdAt(uid, names[1]) != 0; })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  const std::array<uint64_t, 2> ids = {IdAt(uid, names[0]), IdAt(uid, names[1])};
  // The first one watched to the end and a favourite, the second one begun.
  SetStates(uid, ids[0]);
  ASSERT_EQ(Send("PATCH", uid, "/media/" + std::to_string(ids[1]) + "/watch-state", R"({"progressSeconds":3})"), 200);
  const std::array<util::Json, 2> states = {Item(uid, ids[0])["state"], Item(uid, ids[1])["state"]};
  pqxx::connection conn(testsupport::TestDatabaseDSN());
  // The number that the first pass recorded for the first episode, read from the table to be
  // compared with what the stick gives out later.
  const int64_t first_inode = pqxx::nontransaction(conn)
                                  .exec_params1("SELECT file_inode FROM media_items WHERE id = $1", ids[0])[0]
                                  .as<int64_t>();

  // Renamed while unplugged; plugged in again, the second file is looked at
  // first and takes the number the first one had.
  stick.Unmount();
  const std::string elsewhere = images.path() + "/elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(stick.Mount(elsewhere), "");
  // The stick is mounted at another place for the renames, so the leading /Stick is cut off:
  // /Stick/Game of Thrones becomes /Game of Thrones below elsewhere.
  for (size_t i = 0; i < names.size(); ++i) {
    fs::rename(elsewhere + names[i].substr(std::string("/Stick").size()),
               elsewhere + renamed[i].substr(std::string("/Stick").size()));
  }
  stick.Unmount();
  ASSERT_EQ(stick.Mount(root), "");
  // The order of the two conditions matters. The left one is evaluated first, so the second file
  // is the first to be looked at after the mount and gets the first number. Swapped, the files
  // would be numbered as before and the test would be skipped.
  if (InodeOf(Home(uid) + renamed[1]) != first_inode || InodeOf(Home(uid) + renamed[0]) == first_inode) {
    GTEST_SKIP() << "the stick did not give the second file the first one's inode number";
  }
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  ASSERT_TRUE(Eventually([&] { return IdAt(uid, renamed[0]) != 0 && IdAt(uid, renamed[1]) != 0; }))
      << service_->Output();
  WaitStatus(uid, "Idle");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(renamed[i]);
    // The number points to the other episode's row, so only the name of the file leads to the
    // right one.
    EXPECT_EQ(IdAt(uid, renamed[i]), ids[i]);
    EXPECT_EQ(Item(uid, ids[i])["state"], states[i]);
  }
}

// After these renames, paths that were already in the catalogue hold other files than before. A
// pass that went by path alone would leave the rows in place and so give the states to the wrong
// files; here the id has to move with its file.
TEST_F(OfflineLibraryE2E, AChainOfRenamesAndASwapLeaveEveryStateOnItsFile) {
  const std::string uid = "gone-chain";
  AddFilm(777, "Night Ride", "2010-05-01");
  const std::string a = "/Media/Clips/clip_a.mp4";
  const std::string b = "/Media/Clips/clip_b.mp4";
  const std::string c = "/Media/Clips/clip_c.mp4";
  const std::string fight = "/Media/Films/Fight Club (1999).mkv";
  const std::string night = "/Media/Films/Night Ride (2010).mkv";
  for (const std::string& clip : {a, b}) PlaceVideo(Home(uid) + clip, "sdr_h264.mp4");
  for (const std::string& film : {fight, night}) PlaceVideo(Home(uid) + film, "feature.mkv");
  ASSERT_EQ(Send("POST", uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually([&] {
    return IdAt(uid, a) != 0 && IdAt(uid, b) != 0 && IdAt(uid, fight) != 0 && IdAt(uid, night) != 0;
  })) << service_->Output();
  const std::string id = WaitStatus(uid, "Idle")["id"].dump();
  // Each file gets states of its own: one watched to the end and a
  // favourite, the other begun.
  const uint64_t clip_a = IdAt(uid, a);
  const uint64_t clip_b = IdAt(uid, b);
  const uint64_t fight_id = IdAt(uid, fight);
  const uint64_t night_id = IdAt(uid, night);
  SetStates(uid, clip_a);
  SetStates(uid, fight_id);
  // These two get a state that differs from their partner's, so a mix-up within a pair shows in
  // the comparison.
  for (uint64_t begun : {clip_b, night_id}) {
    ASSERT_EQ(Send("PATCH", uid, "/media/" + std::to_string(begun) + "/watch-state", R"({"progressSeconds":3})"), 200);
  }
  std::map<uint64_t, util::Json> states;
  for (uint64_t item : {clip_a, clip_b, fight_id, night_id}) states[item] = Item(uid, item)["state"];

  // b becomes c, then a becomes b; the two films swap names.
  fs::rename(Home(uid) + b, Home(uid) + c);
  // Only possible after b has moved on to c. In the other order a would replace b, and one clip
  // would be lost.
  fs::rename(Home(uid) + a, Home(uid) + b);
  // Two names cannot be exchanged by plain renames without a third one in between. No scan is
  // requested before the swap is complete.
  const std::string swap = Home(uid) + "/Media/Films/swap.tmp";
  fs::rename(Home(uid) + fight, swap);
  fs::rename(Home(uid) + night, Home(uid) + fight);
  fs::rename(swap, Home(uid) + night);
  ASSERT_EQ(Send("POST", uid, "/medialib/" + id + "/scan"), 200);
  // Maps the path after the renames to the row that must stand there. Both film paths existed
  // before and after, so waiting for an id other than 0 would be met at once; the wait below
  // compares the ids.
  const std::map<std::string, uint64_t> expected = {{c, clip_b}, {b, clip_a}, {night, fight_id}, {fight, night_id}};
  EXPECT_TRUE(Eventually([&] {
    return std::ranges::all_of(expected, [&](const auto& e) { return IdAt(uid, e.first) == e.second; });
  })) << service_->Output();
  WaitStatus(uid, "Idle");
  for (const auto& [path, item] : expected) {
    SCOPED_TRACE(path);
    EXPECT_EQ(IdAt(uid, path), item);
    const util::Json now = Item(uid, item);
    EXPECT_EQ(now["state"], states[item]) << now.dump();
    EXPECT_EQ(Listed(uid, path), 1u);
  }
  // Nothing took the place of a, the start of the chain, so its path must be empty now.
  EXPECT_EQ(IdAt(uid, a), 0u);
  // The state stays with the file, but the title follows the name: the row that was clip_b is now
  // called clip_c.
  EXPECT_EQ(Item(uid, clip_b)["title"], "clip_c");
  EXPECT_EQ(Item(uid, fight_id)["tmdbId"], "777") << "the file named Night Ride is that film now";
}

}  // namespace offline_library_test_cc
}  // namespace
}  // namespace app
