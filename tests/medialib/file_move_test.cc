// Files that move within a library keep their rows, with what the user set
// on them; a folder emptied is emptied.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <pqxx/pqxx>

#include "catalogue_stub.h"
#include "library_fixture.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/media_library_scanner.h"
#include "scan_env.h"
#include "support/postgres.h"
#include "support/test_videos.h"

namespace medialib::scan {
namespace {
namespace file_move_test_cc {

namespace fs = std::filesystem;
using media::domain::MediaItem;

// Each test works on real video files and a real database: it places files below the home, runs a
// pass, changes the disk and runs another. Rows are read back through the same store the scanner's
// catalogue writes to, so row IDs can be compared across passes.
class FileMoveTest : public testing::LibraryTest {
 protected:
  // Also called again by the table test for each case, which needs an empty folder, a new library
  // and a new scanner each time. State added to the fixture must be reset here too, or it leaks
  // from one case into the next.
  void SetUp() override {
    LibraryTest::SetUp();
    env_ = &testing::ScanEnv::Get();
    catalogue_ = testing::StubCatalogue::OverOperator(pool_, user_);
    MakeDir("Movies");
    scanner_ = NewMediaLibraryScanner(CreateLibrary("/Movies"), catalogue_);
  }

  // Public for the steps of the cases.
 public:
  // The path is relative to the home, without a leading slash, while row paths have one. copy_file
  // throws if the target exists, so a test cannot overwrite a file by accident.
  void Video(const std::string& rel, std::string_view source = "sdr_h264.mp4") const {
    fs::create_directories(fs::path(Home() + "/" + rel).parent_path());
    fs::copy_file(testsupport::TestVideo(source), Home() + "/" + rel);
  }
  // A rename within one file system keeps the inode, size and modification time of the file,
  // unlike a copy, which gets an inode of its own.
  void Move(const std::string& from, const std::string& to) const {
    fs::create_directories(fs::path(Home() + "/" + to).parent_path());
    fs::rename(Home() + "/" + from, Home() + "/" + to);
  }
  // Uses a connection of its own and commits before returning, so the next pass sees the change.
  // It works on whole tables unless the statement narrows it.
  void Sql(const std::string& statement) const {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::work tx(conn);
    tx.exec(statement);
    tx.commit();
  }
  util::Result<bool> Scan() { return scanner_->Scan(util::Context::Background()); }
  // The file rows of the library by path.
  std::map<std::string, MediaItem> Files() {
    auto rows = catalogue_->store().GetMediaItemsByLibraryPath(user_, "/Movies", true);
    EXPECT_TRUE(rows);
    std::map<std::string, MediaItem> files;
    // A failed read has already failed the test above; the empty list lets it go on to its end
    // without touching a missing value.
    for (MediaItem& row : rows.value_or(std::vector<MediaItem>{})) {
      // Rows held for files found gone are shown nowhere.
      if (media::domain::IsFileBackedItemType(row.ItemType) && !row.GoneAt) files[row.Path] = std::move(row);
    }
    return files;
  }
  // If the path has no row the test fails, but operator[] still returns an empty row with ID 0, so
  // later checks may fail as a consequence.
  MediaItem FileAt(const std::string& path) {
    auto files = Files();
    EXPECT_TRUE(files.contains(path)) << path;
    return files[path];
  }
  // Progress, completion and favourite on the row.
  void SetStates(uint64_t id) {
    const auto now = std::chrono::system_clock::now();
    // An ASSERT in a helper leaves the helper and not the test, so a failure here shows up again
    // where the states are read.
    ASSERT_TRUE(catalogue_->store().UpsertWatchProgress(user_, id, 600, now, now));
    ASSERT_TRUE(catalogue_->store().SetFavorite(user_, id, now));
  }
  // An empty result means that the user has set nothing on the row. A failed read gives the same,
  // but fails the test first.
  std::optional<media::domain::MediaUserState> State(uint64_t id) {
    auto state = catalogue_->store().FindMediaState(user_, id);
    EXPECT_TRUE(state);
    return state.value_or(std::nullopt);
  }

  testing::ScanEnv* env_ = nullptr;
  // Shared with the scanner, so a test can set the build hook after the scanner was made and
  // affect its next pass.
  std::shared_ptr<testing::StubCatalogue> catalogue_;
  std::unique_ptr<MediaLibraryScanner> scanner_;
};

// A moved file is recognised as the one stored before and its row is updated in place: same ID,
// new path, states untouched. The match follows the new name if that gives one, and otherwise
// stays; a match made by hand is kept in any case.
TEST_F(FileMoveTest, AMovedFileKeepsItsRowAndTheMatchItsNewNameGives) {
  const std::string film = "Movies/Fight Club (1999).mkv";
  struct Case {
    const char* name;
    std::string file;                           // stored first, with the user's states
    std::function<void(FileMoveTest&)> before;  // after the first pass
    std::string to;                             // where the file goes
    std::string type;                           // of the row at the new path
    std::string title;                          // "" when the row's title stays
  };
  // The plain video shows the opposite of the films: it has no match to keep, so its title is
  // taken from the new name, clip_c, and its TMDB ID stays empty. The row with device and inode
  // set to 0 has to be recognised without them.
  const Case cases[] = {
      {"a film renamed", film, nullptr, "Movies/Fight.Club.1999.mkv", "Movie", ""},
      {"a film moved into a sub-folder", film, nullptr, "Movies/Films/Fight Club (1999).mkv", "Movie", ""},
      {"the only film of a folder moved out of it", "Movies/Old/Fight Club (1999).mkv", nullptr,
       "Movies/New/Fight Club (1999).mkv", "Movie", ""},
      // A name that reads as nothing keeps the match.
      {"a film renamed to a name of no film", film, nullptr, "Movies/Holiday.mkv", "Movie", ""},
      {"a plain video renamed", "Movies/clip_a.mp4", nullptr, "Movies/clip_c.mp4", "Video", "clip_c"},
      {"a row stored before file identities were recorded", film,
       [](FileMoveTest& t) { t.Sql("UPDATE media_items SET file_device = 0, file_inode = 0"); },
       "Movies/Fight.Club.1999.mkv", "Movie", ""},
      // Matched by hand, the film keeps its match whatever its new name gives.
      {"a film matched by hand renamed", "Movies/Holiday 2019.mkv",
       [](FileMoveTest& t) {
         auto matched = t.catalogue_->op->ManualScrapeMovie(t.FileAt("/Movies/Holiday 2019.mkv").ID, "550");
         ASSERT_TRUE(matched) << matched.error().message();
       },
       "Movies/Holiday 2020.mkv", "Movie", ""},
      // Matched by hand before that was recorded: a new place under the same
      // name keeps the match.
      {"a film matched by hand before the upgrade moved", "Movies/Holiday 2019.mkv",
       [](FileMoveTest& t) {
         auto matched = t.catalogue_->op->ManualScrapeMovie(t.FileAt("/Movies/Holiday 2019.mkv").ID, "550");
         ASSERT_TRUE(matched) << matched.error().message();
         t.Sql("UPDATE media_items SET manual_match = false");
       },
       "Movies/Trips/Holiday 2019.mkv", "Movie", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Each case uses the same video content whatever its extension, so the outcome depends on
    // names, places and the preparing step.
    Video(c.file, "feature.mkv");
    ASSERT_TRUE(Scan());
    // Runs before the row is read, so that a match made by hand, or a column reset by SQL, is
    // already part of what the later comparison expects.
    if (c.before) c.before(*this);
    const MediaItem stored = FileAt("/" + c.file);
    SetStates(stored.ID);
    // Kept for its times: the database may store them less precisely than the clock gave them, so
    // the check after the move compares two values that were both read back.
    const auto states = State(stored.ID);
    ASSERT_TRUE(states);

    Move(c.file, c.to);
    auto changed = Scan();
    ASSERT_TRUE(changed) << changed.error().message();
    // True tells the caller that the pass changed something, although no row was added or deleted.
    EXPECT_TRUE(*changed);
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const MediaItem& now = files.begin()->second;
    EXPECT_EQ(now.Path, "/" + c.to);
    EXPECT_EQ(now.ItemType, c.type);
    EXPECT_EQ(now.ID, stored.ID);
    // An empty title in the case means that the match must be unchanged, so both ID and title are
    // compared with the stored row. Otherwise the row must have no match and carry the title from
    // the file name.
    if (c.title.empty()) {
      EXPECT_EQ(now.TmdbID, stored.TmdbID);
      EXPECT_EQ(now.Title, stored.Title);
    } else {
      EXPECT_EQ(now.TmdbID, "");
      EXPECT_EQ(now.Title, c.title);
    }
    // This matters most for the row whose inode was set to 0: the pass that moves it also fills in
    // the identity, so the next move can use it.
    EXPECT_NE(now.FileInode, 0) << "recorded at the move";
    auto kept = State(now.ID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ProgressSeconds, 600);
    EXPECT_EQ(kept->CompletedAt, states->CompletedAt);
    EXPECT_EQ(kept->FavoriteAt, states->FavoriteAt);
    ScanStats stats = scanner_->LastScanStats();
    // A move counted as a deletion plus an addition would mean a new row, and the user's states
    // would hang on the old one.
    EXPECT_EQ(stats.Added, 0);
    EXPECT_EQ(stats.Deleted, 0);
    EXPECT_EQ(env_->log->With({user_, "文件已移动: from=/" + c.file + " to=/" + c.to}).size(), 1u);
  }
}

TEST_F(FileMoveTest, ACopyIsNoMove) {
  Video("Movies/Fight Club (1999).mkv", "feature.mkv");
  ASSERT_TRUE(Scan());
  const MediaItem original = FileAt("/Movies/Fight Club (1999).mkv");
  SetStates(original.ID);
  const std::string copy = Home() + "/Movies/Copy/Fight Club (1999).mkv";
  fs::create_directories(fs::path(copy).parent_path());
  fs::copy_file(Home() + "/Movies/Fight Club (1999).mkv", copy);
  // The copy now has the name, size and time of the original. What tells the two apart is that the
  // original is still in its place, so its row must not be taken away from it.
  fs::last_write_time(copy, fs::last_write_time(Home() + "/Movies/Fight Club (1999).mkv"));

  ASSERT_TRUE(Scan());
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_EQ(FileAt("/Movies/Fight Club (1999).mkv").ID, original.ID);
  ASSERT_TRUE(State(original.ID));
  // The copy gets a row of its own and starts without progress or favourite, while the original
  // keeps both.
  EXPECT_FALSE(State(FileAt("/Movies/Copy/Fight Club (1999).mkv").ID));
}

// Two clips in one folder are gathered under a folder item, to which they point by ParentID.
// Moving a clip has to bring the items of both the old and the new folder up to date, while the
// clip's own ID and states stay.
TEST_F(FileMoveTest, AClipMovedToAnotherFolderChangesFolderItems) {
  Video("Movies/Clips/VID_20240101_101010.mp4");
  Video("Movies/Clips/VID_20240101_111111.mp4");
  ASSERT_TRUE(Scan());
  auto folder = catalogue_->store().FindMediaItemByTypeAndPath(user_, "Directory", "/Movies/Clips",
                                                               media::store::RowsSeen::kShown);
  // The first test is for a failed query, the second for a query that found no row.
  ASSERT_TRUE(folder && *folder);
  const MediaItem clip = FileAt("/Movies/Clips/VID_20240101_101010.mp4");
  ASSERT_EQ(clip.ParentID, (*folder)->ID);
  SetStates(clip.ID);

  Move("Movies/Clips/VID_20240101_101010.mp4", "Movies/Clips/2024/VID_20240101_101010.mp4");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  const MediaItem moved = FileAt("/Movies/Clips/2024/VID_20240101_101010.mp4");
  EXPECT_EQ(moved.ID, clip.ID);
  ASSERT_TRUE(State(moved.ID));
  EXPECT_EQ(State(moved.ID)->ProgressSeconds, 600);
  // The old folder keeps one clip: its folder item goes; the new one holds one.
  auto gone = catalogue_->store().FindMediaItemByTypeAndPath(user_, "Directory", "/Movies/Clips",
                                                             media::store::RowsSeen::kShown);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  EXPECT_EQ(moved.ParentID, 0u);
  EXPECT_EQ(FileAt("/Movies/Clips/VID_20240101_111111.mp4").ParentID, 0u);

  // Back beside a clip of the same folder, it joins that folder's item again.
  Video("Movies/Clips/2024/VID_20240101_121212.mp4");
  // The 2024 folder now holds three clips: the one moved first, a new one, and this one. With more
  // than one clip there it gets a folder item.
  Move("Movies/Clips/VID_20240101_111111.mp4", "Movies/Clips/2024/VID_20240101_111111.mp4");
  ASSERT_TRUE(Scan());
  auto joined = catalogue_->store().FindMediaItemByTypeAndPath(user_, "Directory", "/Movies/Clips/2024",
                                                               media::store::RowsSeen::kShown);
  ASSERT_TRUE(joined && *joined);
  // Covers clips that were moved as well as the one newly added, so no row may be left with parent
  // 0 or with the ID of an old folder item.
  for (const auto& [path, row] : Files()) EXPECT_EQ(row.ParentID, (*joined)->ID) << path;
}

// Files deleted while their folder stays readable are taken as deleted, not as a disk that went
// away. The folder Local, which keeps its clip, must not be affected.
TEST_F(FileMoveTest, AFolderEmptiedIsAnOrdinaryFolder) {
  Video("Movies/Share/Fight Club (1999).mkv", "feature.mkv");
  Video("Movies/Share/Clips/VID_20240101_101010.mp4");
  Video("Movies/Local/VID_20240101_111111.mp4");
  ASSERT_TRUE(Scan());
  ASSERT_EQ(Files().size(), 3u);

  // The folders stay, empty, as a user who deletes their files leaves them.
  fs::remove(Home() + "/Movies/Share/Fight Club (1999).mkv");
  fs::remove(Home() + "/Movies/Share/Clips/VID_20240101_101010.mp4");
  auto emptied = Scan();
  ASSERT_TRUE(emptied) << emptied.error().message();
  EXPECT_TRUE(*emptied);
  // Both rows count as deleted in this very pass: an emptied folder is not held back to wait for
  // its files.
  EXPECT_EQ(scanner_->LastScanStats().Deleted, 2);
  auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.contains("/Movies/Local/VID_20240101_111111.mp4"));

  // So does the library root itself, and the pass says that it lists none.
  fs::remove(Home() + "/Movies/Local/VID_20240101_111111.mp4");
  auto empty_root = Scan();
  ASSERT_FALSE(empty_root);
  // The error reports the empty root, but the pass has done its work all the same: no file row is
  // shown afterwards. A caller must not read this error as "nothing changed".
  EXPECT_TRUE(empty_root.error().Is(kErrFolderEmptied)) << empty_root.error().message();
  EXPECT_TRUE(Files().empty());
}

// Here the file is a different one, so the row is new, yet it shows the same film in the same
// folder as the row that goes. The user's states pass over to it, although the ID does not.
TEST_F(FileMoveTest, AFileReplacedByAnotherReleaseGivesItsStatesToTheNewRow) {
  const std::string old_file = "Movies/Fight Club (1999)/Fight.Club.1999.720p.mkv";
  const std::string new_file = "Movies/Fight Club (1999)/Fight.Club.1999.1080p.mkv";
  Video(old_file, "feature.mkv");
  Video("Movies/Other/Fight Club (1999).mkv", "feature.mkv");
  ASSERT_TRUE(Scan());
  const MediaItem old_row = FileAt("/" + old_file);
  ASSERT_EQ(old_row.ItemType, "Movie");
  SetStates(old_row.ID);
  const auto states = State(old_row.ID);

  // The new file is created before the old one is removed, so the two cannot share an inode and
  // the pass cannot mistake this for a rename.
  Video(new_file, "feature.mkv");
  fs::remove(Home() + "/" + old_file);
  ASSERT_TRUE(Scan());
  auto files = Files();
  EXPECT_FALSE(files.contains("/" + old_file));
  const MediaItem now = FileAt("/" + new_file);
  // The new ID sets this apart from a move, where the row itself would have been kept.
  EXPECT_NE(now.ID, old_row.ID);
  EXPECT_EQ(now.TmdbID, old_row.TmdbID);
  auto kept = State(now.ID);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ProgressSeconds, 600);
  EXPECT_EQ(kept->FavoriteAt, states->FavoriteAt);
  // The same film in another folder is no replacement.
  EXPECT_FALSE(State(FileAt("/Movies/Other/Fight Club (1999).mkv").ID));
}

// A file can be seen by the walk and be gone when its metadata is read. That must not be recorded
// as a broken file, or later passes could leave it out although it is back.
TEST_F(FileMoveTest, AFileThatVanishesWhileItIsBuiltIsTriedAgainByTheNextPass) {
  const std::string clip = "Movies/Share/VID_20240101_101010.mp4";
  Video(clip);
  Video("Movies/Local/VID_20240101_111111.mp4");
  const std::string away = tmp_.path() + "/away.mp4";
  // The share drops while the clip is built.
  catalogue_->build = [&](const util::Context& ctx, const std::string& path) {
    // The hook gets the path as rows have it, with a leading slash. It moves the clip out of the
    // library just before the real build runs, so the build finds nothing there; other files are
    // built as usual.
    if (path == "/" + clip) fs::rename(Home() + path, away);
    return catalogue_->op->BuildMediaItemsForPathWithContext(ctx, path);
  };
  auto first = Scan();
  ASSERT_TRUE(first) << first.error().message();
  // Neither the statistics of the pass nor the scanner's own count of failures may include the
  // clip, and no parse failure is logged. The pass as a whole still succeeds.
  EXPECT_EQ(scanner_->LastScanStats().MetaFailed, 0);
  EXPECT_EQ(scanner_->MetaFailureCount(), 0);
  EXPECT_FALSE(Files().contains("/" + clip));
  EXPECT_TRUE(env_->log->With({user_, "媒体元数据解析失败"}).empty());

  // Without the hook the catalogue builds normally again; otherwise the clip would be moved away a
  // second time.
  catalogue_->build = nullptr;
  fs::rename(away, Home() + "/" + clip);
  auto back = Scan();
  ASSERT_TRUE(back) << back.error().message();
  // The pass must really look again. Served from the cache, it would repeat the earlier outcome
  // and the returned clip would stay without a row.
  EXPECT_FALSE(scanner_->LastScanStats().CacheHit);
  EXPECT_TRUE(Files().contains("/" + clip));
}

}  // namespace file_move_test_cc
}  // namespace
}  // namespace medialib::scan
