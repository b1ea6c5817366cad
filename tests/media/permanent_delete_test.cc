/*
 * Deletes media items for good, by id, by path or by clearing the trash, and checks both the
 * catalogue rows and the files on disk. A deletion removes the files first and the rows
 * afterwards, so a refused file keeps all rows. A file is removed only if it still matches the
 * size, device, inode and time recorded on its row. That is why the tests call RecordFileFacts
 * once rows and files both exist, and before they delete.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "catalogue_writes_fixture.h"

namespace media::testing {
namespace {
namespace permanent_delete_test_cc {

namespace fs = std::filesystem;
using command::PermanentDeletion;

class PermanentDeleteTest : public CatalogueWritesTest {
 protected:
  // Records on each of the user's rows the facts of the file now at its
  // path, as a scan does when it stores or reads the file.
  void RecordFileFacts() {
    auto rows = pool_->Exec("SELECT id, path FROM media_items WHERE user_id = $1 AND path <> ''", {user_});
    ASSERT_TRUE(rows) << rows.error().message();
    for (const auto& row : *rows) {
      struct stat st {};
      // A row whose file is missing keeps the facts it had. A file that appears at the path later
      // then won't match the row.
      if (::stat((Home() + row[1].as<std::string>()).c_str(), &st) != 0) continue;
      // A timestamptz holds whole microseconds, so the nanoseconds of the file's time are cut off
      // before it is stored.
      const auto micros =
          std::chrono::duration_cast<std::chrono::microseconds>(util::TimeFromTimespec(st.st_mtim).time_since_epoch());
      ASSERT_TRUE(
          pool_->Exec(fmt::format("UPDATE media_items SET file_size = {}, file_device = {}, file_inode = {}, "
                                  "file_mod_time = 'epoch'::timestamptz + {} * interval '1 microsecond' "
                                  "WHERE id = {}",
                                  st.st_size, st.st_dev, st.st_ino, micros.count(), row[0].as<uint64_t>())));
    }
  }
};

TEST_F(PermanentDeleteTest, ClearTrashWorksInPagesOf200) {
  std::vector<domain::MediaItem> films;
  for (int i = 0; i < 450; ++i) {
    auto item = Item(domain::kMediaItemTypeMovie, "Film", "/films/" + std::to_string(i) + ".mkv");
    item.TmdbID = std::to_string(i + 1);
    films.push_back(item);
  }
  films = Insert(films);
  // Only one of the 450 films has a file; rows without one must be cleared just the same.
  Touch("films/7.mkv");
  RecordFileFacts();
  Trash(IDs(films));
  auto live = Movie("999", "/films/live.mkv");

  auto cleared = op_->ClearTrashMedia();
  ASSERT_TRUE(cleared.Status) << cleared.Status.error().message();
  EXPECT_EQ(cleared.Count, 450);
  std::vector<size_t> pages;
  for (const auto& e : Events()) pages.push_back(e.ids.size());
  // Each page sends one event with its ids: 450 items make 200, 200 and 50.
  EXPECT_EQ(pages, (std::vector<size_t>{200, 200, 50}));
  EXPECT_FALSE(fs::exists(Home() + "/films/7.mkv"));
  EXPECT_TRUE(Live(live.ID));
  ASSERT_OK_AND_ASSIGN(int64_t left, store().CountAllMediaItems(user_));
  EXPECT_EQ(left, 1);
}

TEST_F(PermanentDeleteTest, ClearTrashStopsWhenAPageIsNotRemoved) {
  // A trigger of the test keeps one row from being deleted.
  ASSERT_TRUE(pool_->Exec(R"sql(
    CREATE OR REPLACE FUNCTION zeq_test_keep_row() RETURNS trigger AS $$
    BEGIN
      IF OLD.title = 'undeletable' THEN RETURN NULL; END IF;
      RETURN OLD;
    END $$ LANGUAGE plpgsql;
    DROP TRIGGER IF EXISTS zeq_test_keep_row ON media_items;
    CREATE TRIGGER zeq_test_keep_row BEFORE DELETE ON media_items
      FOR EACH ROW EXECUTE FUNCTION zeq_test_keep_row();
  )sql"));
  auto stuck = Insert(Item(domain::kMediaItemTypeMovie, "undeletable", "/stuck.mkv"));
  auto other = Movie("1", "/other.mkv");
  // The trigger returns NULL for the undeletable row, which makes PostgreSQL skip the delete
  // without an error. The row therefore stays in the trash and turns up again when the next page
  // is read; without a check for progress the loop would never end.
  Trash({stuck.ID, other.ID});

  auto cleared = op_->ClearTrashMedia();
  // The trigger goes before the checks, because a failed ASSERT would otherwise leave it in place
  // for later tests.
  ASSERT_TRUE(pool_->Exec("DROP TRIGGER zeq_test_keep_row ON media_items"));
  ASSERT_FALSE(cleared.Status);
  EXPECT_EQ(cleared.Status.error().message(), "clear trash made no progress: trashed items were not removed");
  // The count takes in both items of the first page, including the one the trigger kept.
  EXPECT_EQ(cleared.Count, 2);
  EXPECT_TRUE(Gone(other.ID));
  EXPECT_TRUE(Trashed(stuck.ID));
}

TEST_F(PermanentDeleteTest, FilesFirstThenRows) {
  Touch("TV/e1.mkv");
  Touch("TV/e2.mkv");
  auto series = Series("100");
  auto season = Season("100", "s1", 1);
  auto e1 = Episode("100", "s1", 1, 1, "/TV/e1.mkv");
  auto e2 = Episode("100", "s1", 1, 2, "/TV/e2.mkv");
  auto missing = Movie("1", "/gone.mkv");
  Trash({e2.ID});
  Favorite(e1.ID);

  RecordFileFacts();
  PermanentDeletion done = op_->PermanentDeleteMediaByIDs({series.ID, missing.ID});
  ASSERT_OK(done.Status);
  // The series brings along its season and both episodes, the trashed one too; with the missing
  // film that makes five. The film had no file, so it is absent from RemovedFiles.
  EXPECT_EQ(done.Count, 5);
  EXPECT_EQ(done.RemovedFiles, (std::vector<std::string>{"/TV/e1.mkv", "/TV/e2.mkv"}));
  for (uint64_t id : {series.ID, season.ID, e1.ID, e2.ID, missing.ID}) EXPECT_TRUE(Gone(id)) << id;
  EXPECT_FALSE(HasState(e1.ID));
  EXPECT_FALSE(fs::exists(Home() + "/TV/e1.mkv"));
  EXPECT_FALSE(fs::exists(Home() + "/TV/e2.mkv"));
}

TEST_F(PermanentDeleteTest, FolderItemIDDeletesEverythingBelowItsFolder) {
  // The folder dx shares its first letter with d, so a plain prefix match on /d would wrongly take
  // keep.mkv as well.
  for (const char* f : {"d/a.mkv", "d/b.mkv", "d/sub/c.mkv", "dx/keep.mkv"}) Touch(f);
  auto videos = Videos({"/d/a.mkv", "/d/b.mkv"});
  auto trashed = Movie("1", "/d/sub/c.mkv");
  Trash({trashed.ID});
  auto keep = Movie("2", "/dx/keep.mkv");
  auto folder = Folder("/d");

  RecordFileFacts();
  PermanentDeletion done = op_->PermanentDeleteMediaByIDs({folder->ID});
  ASSERT_OK(done.Status);
  // The two videos and the trashed film count; the folder's own item disappears but isn't counted.
  EXPECT_EQ(done.Count, 3);
  EXPECT_TRUE(Gone(folder->ID));
  for (const auto& id : {videos[0].ID, videos[1].ID, trashed.ID}) EXPECT_TRUE(Gone(id));
  EXPECT_FALSE(fs::exists(Home() + "/d/sub/c.mkv"));
  EXPECT_TRUE(Live(keep.ID));
  EXPECT_TRUE(fs::exists(Home() + "/dx/keep.mkv"));
}

TEST_F(PermanentDeleteTest, RefusedFilesKeepEveryRow) {
  std::string other_home = tmp_.path() + "/home/u2";
  tmp_.Write("home/u2/x.mkv", "x");
  tmp_.Write("home/u2/secret/y.mkv", "y");
  // The link lies inside the home but leads into another user's, so the path looks harmless until
  // it is resolved.
  fs::create_symlink(other_home + "/secret", Home() + "/escape");
  fs::create_directories(Home() + "/dir.mkv");
  Touch("ok.mkv");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/../u2/x.mkv", "media file path is outside user home: /../u2/x.mkv"},
      {"/escape/y.mkv", "media file path is outside user home: /escape/y.mkv"},
      {"/dir.mkv", "media file path is directory: /dir.mkv"},
  };
  for (const auto& c : cases) {
    // The file ok.mkv exists only in the first round, where it is removed before the refusal. In
    // later rounds just its row is there, and that must stay as well.
    auto ok = Movie("ok", "/ok.mkv");
    auto bad = Movie("bad", c.path);
    // Files are removed in row order: the good file first, then the refusal.
    RecordFileFacts();
    PermanentDeletion got = op_->PermanentDeleteMediaByIDs({ok.ID, bad.ID});
    ASSERT_FALSE(got.Status) << c.path;
    EXPECT_EQ(got.Status.error().message(), c.error);
    EXPECT_EQ(got.Count, 0);
    EXPECT_TRUE(Live(ok.ID));
    EXPECT_TRUE(Live(bad.ID));
    // Clears both rows directly in the store, so that the next round can add a live row for
    // /ok.mkv again and no event is sent.
    ASSERT_OK(store().DeleteMediaByIDs(user_, {ok.ID, bad.ID}));
  }
  EXPECT_TRUE(fs::exists(other_home + "/x.mkv"));
  EXPECT_TRUE(fs::exists(other_home + "/secret/y.mkv"));
  EXPECT_TRUE(fs::exists(Home() + "/dir.mkv"));
  EXPECT_FALSE(fs::exists(Home() + "/ok.mkv"));  // removed before the refusal, and not put back
  EXPECT_TRUE(Events().empty());
}

TEST_F(PermanentDeleteTest, ByPathsIncludesTrashAndReconcilesFolders) {
  Touch("clips/a.mkv");
  auto videos = Videos({"/clips/a.mkv", "/clips/b.mkv", "/other/c.mkv", "/other/d.mkv"});
  Trash({videos[1].ID});
  RecordFileFacts();
  PermanentDeletion done = op_->PermanentDeleteMediaByPaths({"/clips", "/other/c.mkv"});
  ASSERT_OK(done.Status);
  // /clips covers a.mkv and the trashed b.mkv, and c.mkv is named itself: three items.
  EXPECT_EQ(done.Count, 3);
  EXPECT_FALSE(Folder("/clips"));
  EXPECT_FALSE(Folder("/other"));
  // With c.mkv gone, /other holds a single video, so its folder item dissolves and d.mkv moves to
  // the top level.
  EXPECT_EQ(Row(videos[3].ID)->ParentID, 0u);
  EXPECT_FALSE(fs::exists(Home() + "/clips/a.mkv"));

  PermanentDeletion bad = op_->PermanentDeleteMediaByPaths({});
  ASSERT_FALSE(bad.Status);
  EXPECT_EQ(bad.Status.error().message(), "invalid media delete request: paths is required");
}

// Rows whose paths hold other files than theirs (another disk mounted at
// the place, a file put there since) go; those files stay, and the
// deletion names them apart from the files it removed.
TEST_F(PermanentDeleteTest, FilesThatAreNotTheRowsStayAndAreNamed) {
  Touch("films/own.mkv");
  Touch("films/other.mkv");
  auto own = Movie("1", "/films/own.mkv");
  auto other = Movie("2", "/films/other.mkv");
  auto trashed = Movie("3", "/films/trashed.mkv");
  // Facts are recorded for own.mkv and other.mkv only, as trashed.mkv doesn't exist yet. The
  // writes that follow leave other.mkv with facts that no longer match and trashed.mkv with a file
  // its row never recorded.
  RecordFileFacts();
  Touch("films/other.mkv", "another disk's film");
  Touch("films/trashed.mkv", "put there after the row was trashed");
  Trash({trashed.ID});

  PermanentDeletion done = op_->PermanentDeleteMediaByIDs({own.ID, other.ID});
  ASSERT_OK(done.Status);
  // Both rows count, although the file of one of them is kept.
  EXPECT_EQ(done.Count, 2);
  EXPECT_EQ(done.RemovedFiles, (std::vector<std::string>{"/films/own.mkv"}));
  EXPECT_EQ(done.KeptFiles, (std::vector<std::string>{"/films/other.mkv"}));
  EXPECT_TRUE(Gone(own.ID));
  EXPECT_TRUE(Gone(other.ID));
  EXPECT_FALSE(fs::exists(Home() + "/films/own.mkv"));
  EXPECT_TRUE(fs::exists(Home() + "/films/other.mkv"));

  PermanentDeletion cleared = op_->ClearTrashMedia();
  ASSERT_OK(cleared.Status);
  EXPECT_EQ(cleared.Count, 1);
  EXPECT_TRUE(cleared.RemovedFiles.empty());
  EXPECT_EQ(cleared.KeptFiles, (std::vector<std::string>{"/films/trashed.mkv"}));
  EXPECT_TRUE(Gone(trashed.ID));
  EXPECT_TRUE(fs::exists(Home() + "/films/trashed.mkv"));
}

}  // namespace permanent_delete_test_cc
}  // namespace
}  // namespace media::testing
