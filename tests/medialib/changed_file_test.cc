// Files that change under a stored row: the scanner reads their facts again
// and keeps everything else of the row.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <pqxx/pqxx>

#include "catalogue_stub.h"
#include "db/statement.h"
#include "library_fixture.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/media_library_scanner.h"
#include "scan_env.h"
#include "support/postgres.h"
#include "support/test_videos.h"

namespace medialib::scan {
namespace {
namespace changed_file_test_cc {

namespace fs = std::filesystem;
using media::domain::MediaItem;

// Scans a library holding a single film through a StubCatalogue over the real operator. The stub
// records which files had their facts read again, which tells a re-read apart from a pass that
// merely compared.
class ChangedFileTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    testing::ScanEnv::Get();
    catalogue_ = testing::StubCatalogue::OverOperator(pool_, user_);
    // The folder has to exist before the library over it is created and scanned.
    MakeDir("Movies");
    scanner_ = NewMediaLibraryScanner(CreateLibrary("/Movies"), catalogue_);
  }

  // Public for the change functions of the cases.
 public:
  // The absolute path on disk. Rows and failure records name the same file from the user's home,
  // as "/Movies/Fight Club (1999).mkv".
  std::string FilmPath() const { return Home() + "/Movies/Fight Club (1999).mkv"; }
  // Puts a test video at the film's path and moves its time `later` past the old one.
  void PutFilm(std::string_view source, std::chrono::seconds later = std::chrono::seconds(0)) const {
    // Read before the copy, which would overwrite it. The first time there is no film yet, and the
    // current time stands in.
    auto before = fs::exists(FilmPath()) ? fs::last_write_time(FilmPath()) : fs::file_time_type::clock::now();
    fs::copy_file(testsupport::TestVideo(source), FilmPath(), fs::copy_options::overwrite_existing);
    // Sets the time explicitly so that a changed file differs even when both copies were made
    // within one clock tick or have the same size. With `later` at zero the time is whatever the
    // copy left.
    if (later.count() > 0) fs::last_write_time(FilmPath(), before + later);
  }
  // Uses a connection of its own and commits, so the scanner's pool sees the change on its next
  // read.
  void Sql(const std::string& statement) const {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    pqxx::work tx(conn);
    tx.exec(statement);
    tx.commit();
  }

 protected:
  // For passes expected to succeed. A test that wants the pass to end in an error calls
  // scanner_->Scan itself.
  ScanStats Scan() {
    auto changed = scanner_->Scan(util::Context::Background());
    EXPECT_TRUE(changed) << changed.error().message();
    return scanner_->LastScanStats();
  }
  MediaItem Row() {
    // Asks for deleted rows too, so a replacement stored as a new row beside a trashed old one
    // shows as two rows and fails.
    auto rows = catalogue_->store().GetMediaItemsByLibraryPath(user_, "/Movies", true);
    EXPECT_TRUE(rows && rows->size() == 1u);
    return rows && rows->size() == 1u ? rows->front() : MediaItem{};
  }
  // Copies under the stub's lock, since the scanner may add paths from other threads.
  std::vector<std::string> Refreshed() {
    std::lock_guard lock(catalogue_->mu);
    return catalogue_->refreshed;
  }

  std::shared_ptr<testing::StubCatalogue> catalogue_;
  std::unique_ptr<MediaLibraryScanner> scanner_;
};

// Replaces the film by a longer one and adds a subtitle file next to it. The row must take on
// everything read from the file (size, time, duration, tracks) while its id, match, creation time
// and the user's state stay. Counting as refreshed, with nothing added or deleted, shows that the
// row was updated rather than replaced.
TEST_F(ChangedFileTest, ReplacedFileGetsItsNewFactsAndKeepsMatchAndState) {
  PutFilm("feature.mkv");
  Scan();
  const MediaItem before = Row();
  ASSERT_EQ(before.ItemType, "Movie");
  ASSERT_EQ(before.TmdbID, "550");
  ASSERT_TRUE(before.FileModTime);
  EXPECT_EQ(before.FileSize, static_cast<int64_t>(fs::file_size(FilmPath())));
  auto& store = catalogue_->store();
  // A fixed time in whole seconds, so that it can be compared for equality after its way through
  // the database.
  const util::SysTime watched = util::SysTime(std::chrono::seconds(1700000000));
  ASSERT_TRUE(store.UpsertWatchProgress(user_, before.ID, 600, watched, std::nullopt));
  ASSERT_TRUE(store.SetFavorite(user_, before.ID, watched));

  PutFilm("extended.mkv", std::chrono::seconds(60));
  Touch("Movies/Fight Club (1999).srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there\n");
  ScanStats stats = Scan();
  EXPECT_EQ(stats.ToRefresh, 1);
  EXPECT_EQ(stats.Refreshed, 1);
  EXPECT_EQ(stats.Added, 0);
  EXPECT_EQ(stats.Deleted, 0);
  EXPECT_TRUE(stats.HasChanges);

  const MediaItem after = Row();
  EXPECT_EQ(after.ID, before.ID);
  EXPECT_EQ(after.FileSize, static_cast<int64_t>(fs::file_size(FilmPath())));
  EXPECT_NE(after.FileSize, before.FileSize);
  EXPECT_EQ(after.DurationSeconds, 10740);
  // UpdatedAt must advance because the content changed; CreatedAt, checked further down, must not.
  EXPECT_GT(after.UpdatedAt, before.UpdatedAt);
  ASSERT_EQ(after.AudioTracks.size(), 1u);
  EXPECT_EQ(after.AudioTracks[0].Language, "en");
  std::vector<std::string> subtitles;
  for (const auto& s : after.Subtitles) subtitles.push_back(s.ID);
  // Both sources are read again: the track inside the new file and the .srt beside it, whose id
  // carries the path from the user's home.
  EXPECT_EQ(subtitles, (std::vector<std::string>{"embedded:2", "external:/Movies/Fight Club (1999).srt"}));
  EXPECT_NE(after.FileModTime, before.FileModTime);
  // The match and its metadata stay.
  EXPECT_EQ(after.ItemType, before.ItemType);
  EXPECT_EQ(after.TmdbID, before.TmdbID);
  EXPECT_EQ(after.Title, before.Title);
  EXPECT_EQ(after.Overview, before.Overview);
  EXPECT_EQ(after.Poster, before.Poster);
  EXPECT_EQ(after.Casts.size(), before.Casts.size());
  EXPECT_EQ(after.CreatedAt, before.CreatedAt);
  auto state = store.FindMediaState(user_, before.ID);
  // The first test is for a failed query, the second for a missing row.
  ASSERT_TRUE(state && *state);
  EXPECT_EQ((*state)->ProgressSeconds, 600);
  EXPECT_EQ((*state)->FavoriteAt, watched);
  EXPECT_EQ((*state)->LastWatchedAt, watched);

  // The pass's own writes are in its scan memory: the next pass ends early.
  EXPECT_TRUE(Scan().CacheHit);
}

// Each case starts from a stored film whose row recorded its file, changes
// the file or the row, and runs a comparing pass.
TEST_F(ChangedFileTest, WhatCountsAsAChangedFile) {
  struct Case {
    const char* name;
    std::function<void(ChangedFileTest&, const MediaItem&)> change;
    bool read_again;
  };
  // A recorded time that differs is enough for a re-read, even at the same size. A row without a
  // time is judged by size alone: equal size just gets the time filled in, while the size of 1 set
  // by the last case cannot match and forces a read.
  const Case cases[] = {
      {"untouched", [](ChangedFileTest&, const MediaItem&) {}, false},
      {"rewritten in place with the same size",
       [](ChangedFileTest& t, const MediaItem&) { t.PutFilm("feature.mkv", std::chrono::seconds(5)); }, true},
      {"a row stored before times were recorded, same size",
       [](ChangedFileTest& t, const MediaItem& row) {
         t.Sql("UPDATE media_items SET file_mod_time = NULL WHERE id = " + std::to_string(row.ID));
       },
       false},
      {"a row stored before times were recorded, other size",
       [](ChangedFileTest& t, const MediaItem& row) {
         t.Sql("UPDATE media_items SET file_mod_time = NULL, file_size = 1 WHERE id = " + std::to_string(row.ID));
       },
       true},
  };
  // One film serves all the cases. The checks at the end of a round show that the row matches its
  // file again, so the next case starts from a row that is up to date.
  PutFilm("feature.mkv");
  Scan();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaItem before = Row();
    c.change(*this, before);
    // The list grows over the whole test, so a case is judged by the difference and not by the
    // total.
    const size_t reads = Refreshed().size();
    scanner_->ClearCache();  // compare whatever the folder's times say
    ScanStats stats = Scan();
    EXPECT_FALSE(stats.CacheHit);
    EXPECT_EQ(Refreshed().size() - reads, c.read_again ? 1u : 0u);
    EXPECT_EQ(stats.HasChanges, c.read_again);
    const MediaItem after = Row();
    // Whatever happened, the row records its file as it is now.
    EXPECT_EQ(after.FileSize, static_cast<int64_t>(fs::file_size(FilmPath())));
    // Also holds for the two cases that set the time to NULL: the pass must have put it back. The
    // assertion protects the dereference that follows.
    ASSERT_TRUE(after.FileModTime);
    EXPECT_EQ(*after.FileModTime,
              media::domain::RecordedFileTime(std::chrono::file_clock::to_sys(fs::last_write_time(FilmPath()))));
    if (!c.read_again) {
      EXPECT_EQ(after.UpdatedAt, before.UpdatedAt) << "recording a time is no change";
    }
    EXPECT_EQ(after.TmdbID, "550");
  }
}

// The new file has no video, so it is due for a refresh but fails: ToRefresh 1, Refreshed 0,
// MetaFailed 1. The row keeps the facts of the earlier film although the file on disk is now
// another.
TEST_F(ChangedFileTest, AFileReplacedByOneThatCannotPlayKeepsTheOldFactsAndIsRecorded) {
  PutFilm("feature.mkv");
  Scan();
  const MediaItem before = Row();
  PutFilm("audio_only.mp4", std::chrono::seconds(60));
  ScanStats stats = Scan();
  EXPECT_EQ(stats.ToRefresh, 1);
  EXPECT_EQ(stats.Refreshed, 0);
  EXPECT_EQ(stats.MetaFailed, 1);
  EXPECT_EQ(scanner_->MetaFailureCount(), 1);
  const MediaItem after = Row();
  EXPECT_EQ(after.FileSize, before.FileSize);
  EXPECT_EQ(after.DurationSeconds, before.DurationSeconds);
  EXPECT_EQ(after.UpdatedAt, before.UpdatedAt);

  // Later comparing passes skip it until its record is cleared.
  scanner_->ClearCache();
  const size_t reads = Refreshed().size();
  // The cleared cache makes this a comparing pass, and the row still differs from its file. It is
  // the failure record that prevents a second read, as the unchanged read count shows.
  EXPECT_EQ(Scan().MetaSkipped, 1);
  EXPECT_EQ(Refreshed().size(), reads);
  // Failures are kept under the path from the user's home, not under FilmPath().
  ASSERT_TRUE(scanner_->ClearMetaFailure("/Movies/Fight Club (1999).mkv"));
  PutFilm("extended.mkv", std::chrono::seconds(60));
  stats = Scan();
  EXPECT_EQ(stats.Refreshed, 1);
  // With the record cleared and a playable file in place the read succeeds, and no failure is left
  // behind.
  EXPECT_EQ(scanner_->MetaFailureCount(), 0);
  EXPECT_EQ(Row().DurationSeconds, 10740);
}

// Both errors are injected through the stub's facts function. A lost connection keeps its identity
// on the way out, while a plain deadline leaves the scanner as kErrVideoMetadataTimeout.
TEST_F(ChangedFileTest, AnOutageWhileReadingAChangedFileEndsThePassAndBlamesNoFile) {
  // As for a new file: the row keeps its facts, no failure is recorded and
  // the next ordinary pass reads the file again.
  struct Case {
    const char* name;
    util::Error error;
    const util::ErrorId& ends_with;
  } cases[] = {
      {"database lost", util::Error("FATAL: the database system is shutting down", db::kErrConnectionBroken),
       db::kErrConnectionBroken},
      {"deadline", util::Error(util::kErrDeadlineExceeded), kErrVideoMetadataTimeout},
  };
  PutFilm("feature.mkv");
  Scan();
  // Alternates the two films. Every round ends with its replacement stored, so the next one must
  // bring the other for the size to change as well as the time.
  const char* replacements[] = {"extended.mkv", "feature.mkv"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const MediaItem before = Row();
    PutFilm(replacements[i % std::size(replacements)], std::chrono::seconds(60));
    // Replaces the operator's read for this round. It captures c by reference, so it is taken out
    // again before the round ends.
    catalogue_->facts = [&](const util::Context&, const MediaItem&) -> util::Result<MediaItem> {
      return util::Fail(c.error);
    };
    // Called directly because the Scan() helper would report the expected error as a test failure.
    auto ended = scanner_->Scan(util::Context::Background());
    ASSERT_FALSE(ended);
    EXPECT_TRUE(ended.error().Is(c.ends_with)) << ended.error().message();
    EXPECT_EQ(scanner_->LastScanStats().MetaFailed, 0);
    EXPECT_EQ(scanner_->MetaFailureCount(), 0) << "no fault of the file";
    EXPECT_EQ(Row().UpdatedAt, before.UpdatedAt);

    // With the function gone, reads go to the operator again.
    catalogue_->facts = nullptr;
    ScanStats again = Scan();
    // The cache is not cleared here on purpose: an aborted pass must not have remembered the
    // folder as done, or this ordinary pass would end early and the new file would stay unread.
    EXPECT_FALSE(again.CacheHit);
    EXPECT_EQ(again.Refreshed, 1);
    EXPECT_EQ(Row().FileSize, static_cast<int64_t>(fs::file_size(FilmPath())));
  }
}

}  // namespace changed_file_test_cc
}  // namespace
}  // namespace medialib::scan
