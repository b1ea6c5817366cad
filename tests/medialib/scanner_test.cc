/*
 * Runs a media library scanner over real directories in a test home and checks what one pass, or
 * several in a row, leave behind: rows, store batches, statistics, behaviour events and log
 * summaries. The fixture builds a user, a stub catalogue and a scanner over "/Movies"; a test then
 * lays out files, calls Scan() and reads the results. Many tests replace the catalogue's build
 * hook to choose the outcome for each path without probing a file. State carried from pass to pass
 * matters throughout: the scanner remembers failed files and a directory cache, so the order of
 * scans, file changes and resets is part of each scenario.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "catalogue_stub.h"
#include "db/server_fault.h"
#include "db/statement.h"
#include "http/client/client.h"
#include "library_fixture.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/media_library_scanner.h"
#include "mediameta/metacontext/directory_video.h"
#include "mediameta/tmdb/service_fault.h"
#include "mediaprobe/ffprobe/process.h"
#include "scan_env.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace medialib::scan {
namespace {
namespace scanner_test_cc {

namespace fs = std::filesystem;
using media::domain::MediaItem;

// Fixture for one user with one library. Paths given to Video, Film and Touch are relative to the
// home ("Movies/a.mkv"), while rows, hooks and library paths start with a slash ("/Movies/a.mkv");
// mixing the two forms makes lookups miss.
class ScannerTest : public testing::LibraryTest {
 protected:
  // The base setup must run first, since the catalogue is built from its pool_ and user_, and the
  // scanner in turn needs both the library and the catalogue. The outage test calls this again by
  // hand to start each of its cases afresh.
  void SetUp() override {
    LibraryTest::SetUp();
    env_ = &testing::ScanEnv::Get();
    catalogue_ = testing::StubCatalogue::OverOperator(pool_, user_);
    MakeDir("Movies");
    library_ = CreateLibrary("/Movies");
    scanner_ = NewMediaLibraryScanner(library_, catalogue_);
  }

  // A copy of a tiny real video at the home-relative path.
  void Video(const std::string& rel, std::string_view source = "sdr_h264.mp4") const {
    // copy_file does not create missing parents, so they are made first. With its default options
    // it throws when the target exists, so a path can be filled only once per test.
    fs::create_directories(fs::path(Home() + "/" + rel).parent_path());
    fs::copy_file(testsupport::TestVideo(source), Home() + "/" + rel);
  }
  // One as long as a film, so that its name is searched for.
  void Film(const std::string& rel) const { Video(rel, "feature.mkv"); }
  util::Result<bool> Scan() { return scanner_->Scan(util::Context::Background()); }
  // The rows under the path that are shown or in the trash; `held` for the
  // rows held for files found gone instead.
  std::vector<MediaItem> Rows(const std::string& path = "/Movies", bool held = false) {
    // A failed read marks the test as failed but does not stop it: the caller then gets an empty
    // list.
    auto rows = catalogue_->store().GetMediaItemsByLibraryPath(user_, path, true);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    std::vector<MediaItem> out = rows.value_or(std::vector<MediaItem>{});
    // Keeps the rows whose GoneAt state equals `held`: with false, those that have a GoneAt are
    // dropped; with true, those that have none.
    std::erase_if(out, [&](const MediaItem& row) { return row.GoneAt.has_value() != held; });
    return out;
  }
  // A multiset ignores the order of the rows but still counts duplicates, so three "Video" rows
  // differ from one.
  static std::multiset<std::string> Types(const std::vector<MediaItem>& items) {
    std::multiset<std::string> types;
    for (const MediaItem& item : items) types.insert(item.ItemType);
    return types;
  }
  // Copies the batches under the stub's mutex, so that the caller can inspect them without holding
  // the lock.
  std::vector<std::vector<MediaItem>> Batches() {
    std::lock_guard lock(catalogue_->mu);
    return catalogue_->batches;
  }
  // Writes a row straight through the store, bypassing the scanner. Such a row does not show up in
  // Batches(), which lets a test seed rows and still assert that a pass stored nothing. The item
  // is returned after the store call because callers need its ID.
  MediaItem StoredRow(std::string type, std::string path) {
    std::vector<MediaItem> items(1);
    items[0].UserID = user_;
    items[0].ItemType = std::move(type);
    items[0].Path = std::move(path);
    testing::StubCatalogue::RecordFileFacts(items[0]);  // of a file already there
    EXPECT_TRUE(catalogue_->store().CreateMediaBatch(items));
    return items[0];
  }
  // The behaviour events of this user's libraries.
  std::vector<util::Json> BehaviorEvents() const {
    // The log holds one JSON object per line. Parsing is told not to throw, so a malformed line
    // becomes a discarded value that fails is_object() and is skipped. Filtering by actorId leaves
    // out events of other users, and the file's order is kept, so events[1] is later than
    // events[0].
    std::vector<util::Json> events;
    std::ifstream in(env_->BehaviorLog());
    for (std::string line; std::getline(in, line);) {
      util::Json event = util::Json::parse(line, nullptr, false);
      if (event.is_object() && event.value("actorId", "") == user_) events.push_back(event);
    }
    return events;
  }
  // Selects by user as well as by the completion message, so that other users' scans in the shared
  // log do not count.
  std::vector<std::string> Summaries() { return env_->log->With({user_, "媒体库扫描完成"}); }

  testing::ScanEnv* env_ = nullptr;
  std::shared_ptr<testing::StubCatalogue> catalogue_;
  domain::MediaLibrary library_;
  std::unique_ptr<MediaLibraryScanner> scanner_;
};

// One file gives ToAdd 1 but Added 3, because the series and season rows are made along with the
// episode. The second half takes the same file away and follows the three rows into the held
// state.
TEST_F(ScannerTest, NewEpisodeStoresSeriesSeasonAndEpisodeInOneBatch) {
  Video("Movies/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_EQ(stats.ScannedFiles, 1);
  EXPECT_EQ(stats.ToAdd, 1);
  EXPECT_EQ(stats.Added, 3);
  EXPECT_TRUE(stats.HasChanges);
  auto batches = Batches();
  ASSERT_EQ(batches.size(), 1u);
  std::vector<std::string> order;
  for (const MediaItem& item : batches[0]) order.push_back(item.ItemType);
  // The order matters here, unlike in the tests that compare multisets: parents come before their
  // children.
  EXPECT_EQ(order, (std::vector<std::string>{"Series", "Season", "Episode"}));

  auto events = BehaviorEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["action"], "create");
  EXPECT_EQ(events[0]["count"], 3);
  EXPECT_EQ(events[0]["resourceId"], std::to_string(library_.ID));
  // The counts by type add up to the event's count of 3.
  EXPECT_EQ(events[0]["attributes"]["objectTypes"], (util::Json{{"Episode", 1}, {"Season", 1}, {"Series", 1}}));
  EXPECT_EQ(events[0]["attributes"]["libraryPath"], "/Movies");
  EXPECT_EQ(Summaries().size(), 1u);

  // Its file vanishes: the episode is held, and the emptied season and
  // series with it; the pass says that the library folder lists none.
  Touch("Movies/notes.txt");
  // The text file stays behind, so the library folder still exists and has an entry, but no video.
  fs::remove_all(Home() + "/Movies/Game of Thrones");
  auto removed = Scan();
  // The pass returns an error and yet has done its work: the statistics below show the row as
  // handled and changes as made.
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().Is(kErrFolderEmptied)) << removed.error().message();
  // Deleted counts the row of the vanished file only, not the season and series held along with
  // it.
  EXPECT_EQ(scanner_->LastScanStats().Deleted, 1);
  EXPECT_TRUE(scanner_->LastScanStats().HasChanges);
  EXPECT_TRUE(Rows().empty());
  // The listing by library path returns the episode alone, so the two parent rows have to be
  // checked through the total count below.
  EXPECT_EQ(Rows("/Movies", true).size(), 1u);
  auto left = catalogue_->store().CountAllMediaItems(user_);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, 3) << "the series and season are held with the episode";
}

// Added is 4: one series, one season and two episodes. The first batch carries the parents with
// one episode, and the second must reuse them and bring only its own episode.
TEST_F(ScannerTest, EpisodesOfOneNewSeriesBringItsSeriesAndSeasonOnce) {
  for (int e = 1; e <= 2; ++e) Video(fmt::format("Movies/Game of Thrones/Game.of.Thrones.S01E{:02}.mkv", e));
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(scanner_->LastScanStats().Added, 4);
  auto batches = Batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Types(batches[0]), (std::multiset<std::string>{"Episode", "Season", "Series"}));
  EXPECT_EQ(Types(batches[1]), (std::multiset<std::string>{"Episode"}));
  auto episodes = Rows();
  ASSERT_EQ(episodes.size(), 2u);
  EXPECT_EQ(episodes[0].EpisodeNumber, 1);
  EXPECT_EQ(episodes[1].EpisodeNumber, 2);
}

// Four files give two batches: the film alone, then the three clips together. The clips' Directory
// row is in neither batch and is not part of Added, so it is looked up separately.
TEST_F(ScannerTest, PlainVideosOfAFolderGoInOneBatchUnderADirectoryAndAFilmAlone) {
  for (const char* name : {"VID_20240101_101010.mp4", "VID_20240101_111111.mp4", "VID_20240101_121212.mp4"}) {
    Video(std::string("Movies/Clips/") + name);
  }
  Film("Movies/Clips/Fight Club (1999).mkv");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(scanner_->LastScanStats().Added, 4);
  auto batches = Batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Types(batches[0]), (std::multiset<std::string>{"Movie"}));
  EXPECT_EQ(Types(batches[1]), (std::multiset<std::string>{"Video", "Video", "Video"}));
  auto folder = catalogue_->store().FindMediaItemByTypeAndPath(user_, "Directory", "/Movies/Clips",
                                                               media::store::RowsSeen::kShown);
  // Two checks in one: the lookup itself succeeded, and it found a row.
  ASSERT_TRUE(folder && *folder);
  for (const MediaItem& row : Rows()) {
    if (row.ItemType == "Video") {
      EXPECT_EQ(row.ParentID, (*folder)->ID) << row.Path;
    }
  }
}

TEST_F(ScannerTest, UnchangedTreeIsACacheHitThatPrintsAndWritesNothing) {
  Film("Movies/Fight Club (1999).mkv");
  ASSERT_TRUE(Scan());
  // Counts and rows are taken after the first pass, so the comparisons below show only what the
  // second pass added.
  const size_t summaries = Summaries().size();
  const size_t events = BehaviorEvents().size();
  auto rows = Rows();

  auto again = Scan();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_FALSE(*again);
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_TRUE(stats.CacheHit);
  EXPECT_EQ(stats.ExistingFiles, 0);  // no row was read
  // The one batch is that of the first pass.
  EXPECT_EQ(Batches().size(), 1u);
  EXPECT_EQ(Summaries().size(), summaries);
  EXPECT_EQ(BehaviorEvents().size(), events);
  ASSERT_EQ(Rows().size(), rows.size());
  // An equal UpdatedAt shows that the row was not even rewritten with the same values.
  EXPECT_EQ(Rows()[0].UpdatedAt, rows[0].UpdatedAt);
}

TEST_F(ScannerTest, RenamedAndDeletedFilesInOnePass) {
  Film("Movies/Fight Club (1999).mkv");
  Video("Movies/Other/VID_20240101_101010.mp4");
  ASSERT_TRUE(Scan());
  ASSERT_EQ(Rows().size(), 2u);
  // The ID is kept to tell a row whose path was updated from one that was deleted and created
  // anew.
  const uint64_t film = Rows()[0].ID;

  // The renamed film keeps its row; the clip goes with its folder.
  fs::rename(Home() + "/Movies/Fight Club (1999).mkv", Home() + "/Movies/Fight.Club.1999.mkv");
  fs::remove_all(Home() + "/Movies/Other");
  auto changed = Scan();
  // The pass succeeds although a file vanished, because the renamed film is still listed; the
  // emptied-folder error is for a library left with no video.
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  ScanStats stats = scanner_->LastScanStats();
  // A rename counts neither as an addition nor as a deletion; the 1 below is the clip.
  EXPECT_EQ(stats.Added, 0);
  EXPECT_EQ(stats.Deleted, 1);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Path, "/Movies/Fight.Club.1999.mkv");
  EXPECT_EQ(rows[0].ID, film);
  auto events = BehaviorEvents();
  // One event for the first pass and one for the hold. The rename leaves no event of its own.
  ASSERT_EQ(events.size(), 2u);
  // The clip's row is held, not deleted, and the event names its file.
  EXPECT_EQ(events[1]["action"], "hold");
  EXPECT_EQ(events[1]["count"], 1);
  EXPECT_EQ(events[1]["attributes"]["objectTypes"], (util::Json{{"Video", 1}}));
  EXPECT_EQ(events[1]["attributes"]["paths"], (util::Json{"/Movies/Other/VID_20240101_101010.mp4"}));
}

// A built film item for the path, without touching TMDB.
MediaItem BuiltFilm(const std::string& user, const std::string& path) {
  // Sets just the fields these tests need; the path doubles as the title.
  MediaItem item;
  item.UserID = user;
  item.ItemType = "Movie";
  item.Path = path;
  item.Title = path;
  return item;
}

// Of three files the first is stored, the second meets the deadline and the third is not stored.
// What was written before the deadline stays, and the failure is not held against b.mkv.
TEST_F(ScannerTest, DeadlineEndsThePassAndKeepsWhatWasStored) {
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) Touch(std::string("Movies/") + name);
  catalogue_->build = [this](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    // The deadline error is wrapped, so the scanner has to recognise it inside the chain. It then
    // reports its own fixed message rather than the request's text.
    if (path == "/Movies/b.mkv") return util::FailWrap("get /3/search/movie", util::Error(util::kErrDeadlineExceeded));
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  auto changed = Scan();
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().Is(kErrVideoMetadataTimeout));
  EXPECT_EQ(changed.error().message(), "video metadata timeout");
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_EQ(stats.Added, 1);
  EXPECT_EQ(stats.Error, "video metadata timeout");
  // False although Added is 1, so callers of a timed-out pass cannot rely on this flag to learn
  // whether rows were stored.
  EXPECT_FALSE(stats.HasChanges);
  EXPECT_EQ(scanner_->MetaFailureCount(), 0);
  // Without a directory cache the next pass compares the tree again and can reach b.mkv and c.mkv.
  EXPECT_FALSE(scanner_->HasDirectoryCache());
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Path, "/Movies/a.mkv");
  EXPECT_EQ(Summaries().size(), 1u);  // a failed pass prints its summary
}

TEST_F(ScannerTest, AnOutageEndsThePassAndTheNextOrdinaryPassTakesTheFile) {
  // No file is to blame for an outage of the database or of TMDB: none is
  // recorded and no scan memory is written, so the next pass builds it.
  struct Case {
    const char* name;
    util::Error error;
    // Held by reference, so it must name an identity that outlives the table, as the constants
    // below do. Database errors are expected to come back under their own identity, while the TMDB
    // and HTTP errors all come back as kErrVideoMetadataFetchFailed.
    const util::ErrorId& ends_with;
  } cases[] = {
      {"database lost", util::Error("FATAL: the database system is shutting down", db::kErrConnectionBroken),
       db::kErrConnectionBroken},
      {"TMDB unreachable",
       util::Error::Wrap("tmdb search movie failed",
                         util::Error("GET http://127.0.0.1:9/3/search/movie: Couldn't connect to server",
                                     http::client::kErrTransport)),
       kErrVideoMetadataFetchFailed},
      {"TMDB overloaded",
       util::Error::Wrap(
           "tmdb movie get detail failed",
           util::Error("code: 25 | success: false | message: over the limit", http::client::kErrServiceUnavailable)),
       kErrVideoMetadataFetchFailed},
      {"answer cut short",
       util::Error::Wrap("tmdb movie get detail failed", util::Error(http::client::kErrUnexpectedEOF)),
       kErrVideoMetadataFetchFailed},
      {"TMDB rejected the key",
       util::Error::Wrap("tmdb movie search failed", util::Error(mediameta::tmdb::kErrKeyRejected)),
       kErrVideoMetadataFetchFailed},
      {"TMDB's base address is wrong",
       util::Error::Wrap("tmdb movie search failed", util::Error(mediameta::tmdb::kErrNotTheAPI)),
       kErrVideoMetadataFetchFailed},
      {"answer too large",
       util::Error::Wrap("tmdb movie get detail failed", util::Error(http::client::kErrBodyTooLarge)),
       kErrVideoMetadataFetchFailed},
      {"statement timeout",
       util::Error("ERROR: canceling statement due to statement timeout (SQLSTATE 57014)", db::kErrServerCannotServe),
       db::kErrServerCannotServe},
      {"read-only database",
       util::Error("ERROR: cannot execute INSERT in a read-only transaction (SQLSTATE 25006)",
                   db::kErrServerCannotServe),
       db::kErrServerCannotServe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own fresh state: rows or failure records left by the case before would
    // upset the counts of 2 added and 3 stored below.
    SetUp();
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) Touch(std::string("Movies/") + name);
    // Atomic because the build hook can run on the scanner's threads.
    std::atomic<bool> lost = true;
    catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
      if (path == "/Movies/b.mkv" && lost) return util::Fail(c.error);
      return std::vector<MediaItem>{BuiltFilm(user_, path)};
    };
    auto changed = Scan();
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().Is(c.ends_with)) << changed.error().message();
    EXPECT_EQ(scanner_->LastScanStats().MetaFailed, 0);
    EXPECT_EQ(scanner_->MetaFailureCount(), 0) << "no fault of the file";
    EXPECT_FALSE(scanner_->HasDirectoryCache()) << "the next pass compares again";

    lost = false;
    auto again = Scan();
    ASSERT_TRUE(again) << again.error().message();
    // a.mkv was stored before the outage ended the first pass, so b.mkv and c.mkv remain: 2 added,
    // 3 rows in all.
    EXPECT_EQ(scanner_->LastScanStats().Added, 2);
    EXPECT_EQ(Rows().size(), 3u);
  }
}

// A pass that records failed files says so even when it stored nothing; an
// outage prints its summary when it begins and when it ends, and one line
// for each pass between that meets it again.
TEST_F(ScannerTest, SummariesOfFailuresAndOfOutages) {
  Touch("Movies/broken.mkv");
  catalogue_->build = [&](const util::Context&, const std::string&) -> util::Result<std::vector<MediaItem>> {
    return util::Fail("ffprobe: invalid data found when processing input");
  };
  // A file that cannot be parsed does not fail the pass; it is recorded and named in the summary.
  ASSERT_TRUE(Scan());
  ASSERT_EQ(Summaries().size(), 1u);
  EXPECT_NE(Summaries()[0].find("媒体元数据解析失败: path=/Movies/broken.mkv"), std::string::npos) << Summaries()[0];

  Touch("Movies/new.mkv");
  bool lost = true;
  // Only new.mkv matters to this hook, as broken.mkv already has a failure record.
  catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    if (lost) return util::Fail(util::Error("connection refused", db::kErrConnectionBroken));
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  // Summary 1 came from the broken file. The first of these passes prints summary 2 as the outage
  // begins, and the other two print one retry line each. The recovery at the end prints summary 3.
  for (int pass = 0; pass < 3; ++pass) ASSERT_FALSE(Scan());
  EXPECT_EQ(Summaries().size(), 2u);
  const std::vector<std::string> retries = env_->log->With({user_, "媒体库扫描仍然失败"});
  ASSERT_EQ(retries.size(), 2u);
  for (const std::string& m : retries) {
    // The logger's prefix stands before the frame, as for every event, and
    // the cause is named once, on a line of its own.
    EXPECT_NE(m.find("\n事件: 媒体库扫描仍然失败\n错误: "), std::string::npos) << m;
    // Equal first and last positions mean a single occurrence. They are also equal when the text
    // is absent, which the next check rules out.
    EXPECT_EQ(m.find("connection refused"), m.rfind("connection refused")) << m;
    EXPECT_NE(m.find("connection refused"), std::string::npos) << m;
  }
  lost = false;
  ASSERT_TRUE(Scan());
  EXPECT_EQ(Summaries().size(), 3u);
}

TEST_F(ScannerTest, BadNamesAndNonRegularFilesNeverReachABatch) {
  Touch("Movies/ok.mkv");
  Touch("Movies/bad\xff\xfe.mkv");
  // Opening a FIFO for reading normally blocks until a writer appears, so it has to be refused by
  // its file type before anything tries to read it.
  ASSERT_EQ(mkfifo((Home() + "/Movies/pipe.mkv").c_str(), 0644), 0);
  std::vector<std::string> built;
  catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    built.push_back(path);
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(built, (std::vector<std::string>{"/Movies/ok.mkv"}));
  ScanStats stats = scanner_->LastScanStats();
  // All three names count as scanned; one is added and the other two are recorded as failed
  // without a build.
  EXPECT_EQ(stats.ScannedFiles, 3);
  EXPECT_EQ(stats.Added, 1);
  EXPECT_EQ(stats.MetaFailed, 2);
  EXPECT_EQ(scanner_->MetaFailureCount(), 2);
  EXPECT_EQ(env_->log->With({user_, "媒体元数据解析失败: path=/Movies/pipe.mkv error=not a regular file"}).size(), 1u);
  // Each of the two bytes that are not valid UTF-8 appears in the log as U+FFFD, whose encoding is
  // EF BF BD, so the message itself stays valid text.
  EXPECT_EQ(env_->log->With({user_, "媒体元数据解析失败: path=/Movies/bad\xEF\xBF\xBD\xEF\xBF\xBD.mkv"}).size(), 1u);
}

TEST_F(ScannerTest, FailedFileIsRecordedSkippedAndBuiltAgainOnceCleared) {
  Touch("Movies/broken.mkv");
  int builds = 0;
  bool fail = true;
  catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    ++builds;
    if (fail) return util::Fail("ffprobe: invalid data found when processing input");
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  ASSERT_TRUE(Scan());
  EXPECT_EQ(scanner_->LastScanStats().MetaFailed, 1);
  // Unlike an outage, a failure of the file itself lets the pass write its directory cache, so the
  // next pass over the same tree is a cache hit.
  EXPECT_TRUE(scanner_->HasDirectoryCache());
  ASSERT_TRUE(Scan());
  EXPECT_TRUE(scanner_->LastScanStats().CacheHit);

  Touch("Movies/new.mkv");  // the library changed: the recorded file is skipped
  fail = false;
  ASSERT_TRUE(Scan());
  EXPECT_EQ(scanner_->LastScanStats().MetaSkipped, 1);
  // One build of broken.mkv in the first pass and one of new.mkv in this one. The hook would
  // succeed by now, but the recorded file is not offered to it.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(env_->log->With({user_, "跳过历史解析失败文件: path=/Movies/broken.mkv"}).size(), 1u);

  // Once cleared, the next pass over the unchanged library builds it.
  ASSERT_TRUE(Scan());
  EXPECT_TRUE(scanner_->LastScanStats().CacheHit);
  EXPECT_TRUE(scanner_->ClearMetaFailure("/Movies/broken.mkv"));
  // The result tells whether there was a record to clear, so the second call gives false.
  EXPECT_FALSE(scanner_->ClearMetaFailure("/Movies/broken.mkv"));
  // Clearing the record must also get past the directory cache: the tree is unchanged, yet this
  // pass builds the file.
  ASSERT_TRUE(Scan());
  EXPECT_EQ(scanner_->LastScanStats().Added, 1);
  EXPECT_EQ(Rows().size(), 2u);
}

// A file that took ffprobe past a bound would take it there again: a scan
// request keeps its record, and only a change of the file or the removal
// of its records probes it again; an ordinary failure is tried again.
TEST_F(ScannerTest, AScanRequestKeepsTheFailuresOfFilesPastAProbeBound) {
  // Some bound errors are given directly and others wrapped, so the scanner has to find the
  // identity anywhere in the chain. Only plain.mkv carries no bound.
  const std::map<std::string, util::Error> failures = {
      {"/Movies/memory.mkv",
       util::Error("ffprobe exceeded its memory bound of 1024 MiB", mediaprobe::ffprobe::kErrMemoryBound)},
      {"/Movies/cpu.mkv", util::Error::Wrap("video probe failed", util::Error(mediaprobe::ffprobe::kErrCPUBound))},
      {"/Movies/output.mkv",
       util::Error::Wrap("video probe failed", util::Error(mediaprobe::ffprobe::kErrOutputBound))},
      {"/Movies/plain.mkv", util::Error("ffprobe: invalid data found when processing input")},
  };
  // Drops the leading slash, since Touch takes a path relative to the home.
  for (const auto& [path, error] : failures) Touch(path.substr(1));
  std::mutex mu;  // builds run on several threads
  std::set<std::string> built;
  catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    std::lock_guard lock(mu);
    built.insert(path);
    return util::Fail(failures.at(path));
  };
  // Runs one pass and returns the paths it offered for building. The set is emptied first, so
  // results of earlier passes do not leak in.
  auto pass = [&] {
    built.clear();
    EXPECT_TRUE(Scan());
    return built;
  };
  ASSERT_EQ(pass().size(), 4u);

  for (int request = 0; request < 3; ++request) {
    // The result is the number of records dropped: plain.mkv's, while the three bound failures
    // stay. plain.mkv fails again in the pass that follows and is recorded anew, so each round
    // gives the same numbers.
    EXPECT_EQ(scanner_->ResetScanState(), 1) << request;
    EXPECT_EQ(pass(), std::set<std::string>{"/Movies/plain.mkv"}) << request;
    EXPECT_EQ(scanner_->LastScanStats().MetaSkipped, 3) << request;
  }
  // New content makes the old bound record void for this file, so it is built again beside
  // plain.mkv.
  Touch("Movies/output.mkv", "changed");
  scanner_->ResetScanState();
  EXPECT_EQ(pass(), (std::set<std::string>{"/Movies/output.mkv", "/Movies/plain.mkv"}));
  // Clearing drops the bound failures too: four records go, and the next pass builds all four
  // files.
  EXPECT_EQ(scanner_->ClearMetaFailures(), 4);
  EXPECT_EQ(pass().size(), 4u);
}

// A file this instance failed on TMDB's answer and another instance of the
// same database stored: its record goes at the next comparing pass, so that
// its retry keeps no later pass off the unchanged-library shortcut.
TEST_F(ScannerTest, AFailureIsDroppedOnceItsFileHasARowWhoeverStoredIt) {
  // The variable is set only while the scanner is constructed, so the short retry time applies to
  // this instance and does not reach scanners made later.
  setenv("ZEQ_MOVIE_ANSWER_RETRY_SECONDS", "1", 1);
  scanner_ = NewMediaLibraryScanner(library_, catalogue_);
  unsetenv("ZEQ_MOVIE_ANSWER_RETRY_SECONDS");
  Touch("Movies/a.mkv");
  catalogue_->build = [&](const util::Context&, const std::string&) -> util::Result<std::vector<MediaItem>> {
    return util::Fail(util::Error::Wrap(mediameta::tmdb::kErrUnusableAnswer, util::Error("[403] forbidden")));
  };
  ASSERT_TRUE(Scan());
  ASSERT_EQ(scanner_->MetaFailureCount(), 1);

  StoredRow("Movie", "/Movies/a.mkv");  // by the other instance
  ASSERT_TRUE(Scan());
  // This pass does compare, and that is how it finds the new row and drops the record.
  EXPECT_FALSE(scanner_->LastScanStats().CacheHit);
  EXPECT_EQ(scanner_->MetaFailureCount(), 0);
  // Had the record survived, its one-second retry would be due by now and would keep the next pass
  // from being a cache hit.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the retry time
  ASSERT_TRUE(Scan());
  EXPECT_TRUE(scanner_->LastScanStats().CacheHit);
}

// One path can have several rows, here one in the trash and one shown, and both must be held.
TEST_F(ScannerTest, EveryRowOfAVanishedPathIsHeld) {
  MediaItem trashed = StoredRow("Video", "/Movies/gone.mkv");
  ASSERT_TRUE(catalogue_->store().SoftDeleteMediaByIDs(user_, {trashed.ID}));
  StoredRow("Movie", "/Movies/gone.mkv");
  // This file is missing on disk as well, so only the path boundary keeps its row: "/Movies" must
  // not match "/Movies2" as a bare string prefix.
  StoredRow("Movie", "/Movies2/other.mkv");  // beside the library, not under it
  Touch("Movies/notes.txt");
  auto changed = Scan();
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().Is(kErrFolderEmptied)) << changed.error().message();
  EXPECT_EQ(scanner_->LastScanStats().ToDelete, 2);
  EXPECT_EQ(scanner_->LastScanStats().Deleted, 2);
  EXPECT_EQ(Rows("/Movies", true).size(), 2u);
  EXPECT_EQ(Rows("/Movies2").size(), 1u);
}

// A library root may be a symbolic link. One that leads to a folder inside the home is followed;
// one that leads outside is refused. Rows survive in both cases.
TEST_F(ScannerTest, LinkedRootsDeleteNothing) {
  Touch("Store/a.mkv");
  tmp_.Write("outside/a.mkv", "x");
  fs::create_directory_symlink(Home() + "/Store", Home() + "/Linked");
  fs::create_directory_symlink(tmp_.path() + "/outside", Home() + "/Escape");
  StoredRow("Movie", "/Linked/a.mkv");
  StoredRow("Movie", "/Escape/a.mkv");
  // /Linked/a.mkv already has a row that matches its file, so a build here would mean that the
  // link had made it look new.
  catalogue_->build = [](const util::Context&, const std::string&) -> util::Result<std::vector<MediaItem>> {
    return util::Fail("no build expected");
  };

  auto linked = NewMediaLibraryScanner(CreateLibrary("/Linked"), catalogue_);
  auto followed = linked->Scan(util::Context::Background());
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_FALSE(*followed);
  EXPECT_EQ(linked->LastScanStats().ScannedFiles, 1);
  EXPECT_EQ(Rows("/Linked").size(), 1u);

  auto escape = NewMediaLibraryScanner(CreateLibrary("/Escape"), catalogue_);
  auto refused = escape->Scan(util::Context::Background());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "scan path unavailable: /Escape: path is outside the user's home");
  // The refusal must not be taken for an empty folder, which would put this row on hold.
  EXPECT_EQ(Rows("/Escape").size(), 1u);
}

TEST_F(ScannerTest, DetachedOrCancelledPassStoresNothing) {
  Touch("Movies/a.mkv");
  StoredRow("Movie", "/Movies/gone.mkv");
  catalogue_->build = [this](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  // A detached scanner answers with the same cancelled error as a cancelled context, and stores no
  // batch even though the hook would succeed.
  scanner_->Detach();
  auto detached = Scan();
  ASSERT_FALSE(detached);
  EXPECT_TRUE(detached.error().Is(util::kErrCanceled));
  EXPECT_TRUE(Batches().empty());

  // The first scanner stays detached, so the second scenario needs a new one.
  auto fresh = NewMediaLibraryScanner(library_, catalogue_);
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  catalogue_->build = [&](const util::Context&, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    cancel();  // cancelled between the build and the store
    return std::vector<MediaItem>{BuiltFilm(user_, path)};
  };
  auto cancelled = fresh->Scan(ctx);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(util::kErrCanceled));
  EXPECT_EQ(fresh->LastScanStats().Error, "context canceled");
  EXPECT_TRUE(Batches().empty());
  // The file of this row does not exist, yet the row is still shown: neither pass went as far as
  // holding it.
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Path, "/Movies/gone.mkv");
}

TEST_F(ScannerTest, BuildsCarryTheirFolderVideoCount) {
  for (const char* name : {"e1.mkv", "e2.mkv", "e3.mkv", "e4.mkv", "e5.mkv", "Sub/x.mkv"}) {
    Touch(std::string("Movies/Show/") + name);
  }
  // These three already have rows, so they are not built, but they must still count towards the
  // folder's total.
  for (const char* name : {"e1.mkv", "e2.mkv", "e3.mkv"}) StoredRow("Episode", std::string("/Movies/Show/") + name);
  std::mutex mu;  // builds run on several threads
  std::map<std::string, int64_t> counts;
  catalogue_->build = [&](const util::Context& ctx, const std::string& path) -> util::Result<std::vector<MediaItem>> {
    auto video = mediameta::metacontext::DirectoryVideoContextFromContext(ctx);
    std::lock_guard lock(mu);
    // A build without the folder context would record 0, which matches none of the expected
    // counts.
    counts[path] = video ? video->TotalVideoCount : 0;
    return std::vector<MediaItem>{};
  };
  ASSERT_TRUE(Scan());
  // e4 and e5 see 5, the stored three plus themselves. The count covers only the file's own
  // folder: Sub/x.mkv sees 1 and does not raise its parent to 6.
  EXPECT_EQ(counts, (std::map<std::string, int64_t>{
                        {"/Movies/Show/Sub/x.mkv", 1}, {"/Movies/Show/e4.mkv", 5}, {"/Movies/Show/e5.mkv", 5}}));
}

}  // namespace scanner_test_cc
}  // namespace
}  // namespace medialib::scan
