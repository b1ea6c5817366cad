// Which vanished rows a pass pairs with new paths as moved files, and which
// folders it holds unavailable rather than emptied.
#include "medialib/scan/moved_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/unavailable_dirs.h"

namespace medialib::scan {
namespace {

using media::domain::MediaItem;

const util::SysTime kTime = util::SysTime(std::chrono::seconds(1700000000));
const util::SysTime kLater = kTime + std::chrono::seconds(5);

// A stored film row; inode 0 stands for a row stored before identities were recorded.
MediaItem Row(uint64_t id, std::string path, int64_t inode, int64_t size = 100,
              std::optional<util::SysTime> time = kTime, std::string type = "Movie") {
  MediaItem row;
  row.ID = id;
  row.Path = std::move(path);
  row.ItemType = std::move(type);
  row.FileSize = size;
  row.FileModTime = time;
  row.FileDevice = inode == 0 ? 0 : 7;
  row.FileInode = inode;
  return row;
}

struct NewFile {
  std::string path;
  int64_t inode;
  int64_t size = 100;
  util::SysTime time = kTime;
};

TEST(FindMovedFilesTest, PairsOnlyFilesThatAreSurelyTheSame) {
  struct Case {
    const char* name;
    std::vector<MediaItem> vanished;
    std::vector<NewFile> added;
    std::vector<std::pair<uint64_t, std::string>> moves;  // row id, new path
  };
  const Case cases[] = {
      {"same device and inode", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11}}, {{1, "/M/b.mkv"}}},
      {"same inode, rewritten in place too",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/b.mkv", 11, 100, kLater}},
       {{1, "/M/b.mkv"}}},
      {"another file", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 12}}, {}},
      {"inode reused by a file of another size", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11, 200}}, {}},
      {"an identity recorded is not matched by size and time",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/b.mkv", 12, 100, kTime}},
       {}},
      {"two links to one file appear", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11}, {"/M/c.mkv", 11}}, {}},
      {"older row by size and time", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12}}, {{1, "/M/b.mkv"}}},
      {"older row, other time", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12, 100, kLater}}, {}},
      {"older rows, two of a kind", {Row(1, "/M/a.mkv", 0), Row(2, "/M/c.mkv", 0)}, {{"/M/b.mkv", 12}}, {}},
      {"older row, two new files of a kind", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12}, {"/M/c.mkv", 13}}, {}},
      {"older row without a recorded time", {Row(1, "/M/a.mkv", 0, 100, std::nullopt)}, {{"/M/b.mkv", 12}}, {}},
      {"a file paired by identity is no candidate by size and time",
       {Row(1, "/M/a.mkv", 11), Row(2, "/M/c.mkv", 0)},
       {{"/M/b.mkv", 11}, {"/M/d.mkv", 14}},
       {{1, "/M/b.mkv"}, {2, "/M/d.mkv"}}},
      {"rows without a file never move", {Row(1, "/M/Show", 0, 0, kTime, "Series")}, {{"/M/b.mkv", 12, 0}}, {}},
      {"several moves in the order of the new paths",
       {Row(1, "/M/a.mkv", 11, 100, kTime, "Episode"), Row(2, "/M/c.mp4", 13, 50, kTime, "Video")},
       {{"/M/Sub/c.mp4", 13, 50}, {"/M/S2/a.mkv", 11}},
       {{2, "/M/Sub/c.mp4"}, {1, "/M/S2/a.mkv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    std::vector<std::string> added;
    for (const NewFile& file : c.added) {
      walk.FilePaths.push_back(file.path);
      walk.Files.push_back({file.size, file.time, {}, 7, file.inode});
      added.push_back(file.path);
    }
    // A walked path that was already stored is never a candidate.
    walk.FilePaths.push_back("/M/kept.mkv");
    walk.Files.push_back({100, kTime, {}, 7, 11});
    std::vector<std::pair<uint64_t, std::string>> moves;
    for (const MovedFile& move : FindMovedFiles(walk, added, c.vanished)) {
      moves.emplace_back(move.Row->ID, move.Path);
      // The facts are those of the new path.
      auto file = std::find_if(c.added.begin(), c.added.end(), [&](const NewFile& f) { return f.path == move.Path; });
      EXPECT_EQ(move.File.Inode, file->inode) << move.Path;
    }
    EXPECT_EQ(moves, c.moves);
  }
}

TEST(BuildsSameItemTest, TypeAndTMDBIdsDecide) {
  auto item = [](std::string type, std::string tmdb, std::string parent = "", std::string top = "") {
    MediaItem m;
    m.ItemType = std::move(type);
    m.TmdbID = std::move(tmdb);
    m.ParentTmdbID = std::move(parent);
    m.TopTmdbID = std::move(top);
    return m;
  };
  const MediaItem episode = item("Episode", "63056", "3624", "1399");
  struct Case {
    const char* name;
    MediaItem row;
    std::vector<MediaItem> built;
    bool same;
  };
  const Case cases[] = {
      {"the same film", item("Movie", "550"), {item("Movie", "550")}, true},
      {"another film", item("Movie", "550"), {item("Movie", "345")}, false},
      {"a film that now parses as a plain video", item("Movie", "550"), {item("Video", "")}, false},
      {"a plain video", item("Video", ""), {item("Video", "")}, true},
      {"the same episode, with the series and season it brings",
       episode,
       {item("Series", "1399"), item("Season", "3624", "1399", "1399"), episode},
       true},
      {"an episode of another season", episode, {item("Episode", "63057", "3625", "1399")}, false},
      {"nothing built", item("Video", ""), {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildsSameItem(c.row, c.built), c.same) << c.name;
}

TEST(UnavailableDirsTest, EmptyFoldersWithRowsBelowKeepThem) {
  struct Case {
    const char* name;
    std::vector<std::string> empty;  // as the walk found them
    std::vector<std::string> unavailable;
    std::vector<std::string> kept;  // of the vanished rows below
  };
  const std::vector<std::string> vanished = {"/Lib/Share/Film/a.mkv", "/Lib/Share/b.mkv", "/Lib/Other/c.mkv",
                                             "/Lib/Sharewood/d.mkv"};
  const Case cases[] = {
      {"nothing empty", {}, {}, {}},
      {"an empty root", {"/Lib"}, {"/Lib"}, vanished},
      {"an empty mount point below the root",
       {"/Lib/Share"},
       {"/Lib/Share"},
       {"/Lib/Share/Film/a.mkv", "/Lib/Share/b.mkv"}},
      {"a folder is no prefix of a name", {"/Lib/Sha"}, {}, {}},
      {"empty folders without rows below", {"/Lib/Empty", "/Lib/Other/Sub"}, {}, {}},
      {"two of them",
       {"/Lib/Sharewood", "/Lib/Other"},
       {"/Lib/Other", "/Lib/Sharewood"},
       {"/Lib/Other/c.mkv", "/Lib/Sharewood/d.mkv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    walk.EmptyDirs = c.empty;
    std::vector<MediaItem> rows;
    for (const std::string& path : vanished) rows.push_back(Row(rows.size() + 1, path, 0));
    std::vector<std::string> found = FindSuddenlyEmptyDirs(walk, rows);
    EXPECT_EQ(found, c.unavailable);
    KeepRowsBelow(found, rows);
    std::vector<std::string> left;
    for (const MediaItem& row : rows) left.push_back(row.Path);
    std::vector<std::string> deleted;
    for (const std::string& path : vanished) {
      if (std::find(c.kept.begin(), c.kept.end(), path) == c.kept.end()) deleted.push_back(path);
    }
    EXPECT_EQ(left, deleted);
  }
}

TEST(UnavailableDirsTest, TheErrorNamesTheFoldersAndCountsTheRest) {
  struct Case {
    std::vector<std::string> dirs;
    const char* message;
  };
  const Case cases[] = {
      {{"/Lib/Share"}, "folder is empty or not mounted, its items are kept: /Lib/Share"},
      {{"/a", "/b", "/c", "/d", "/e"}, "folders are empty or not mounted, their items are kept: /a, /b, /c and 2 more"},
  };
  for (const Case& c : cases) {
    util::Error error = SuddenlyEmptyDirsError(c.dirs);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_TRUE(error.Is(kErrFolderUnavailable));
  }
}

}  // namespace
}  // namespace medialib::scan
