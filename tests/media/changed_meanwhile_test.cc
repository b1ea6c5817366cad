/*
 * Checks how a slow metadata task and a user's command on the same row combine when the command
 * lands in the middle of the task. Each case inserts a matched film, arranges for the command to
 * run just before the fake provider answers a chosen request, and then starts the task that makes
 * this request. The command therefore always sees the row before the task writes to it. Afterwards
 * the command's and the task's outcomes are checked, and then the row itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue_writes_fixture.h"
#include "media/command/file_moves.h"
#include "media/command/match_changed.h"
#include "media/store/errors.h"

namespace media::testing {
namespace {
namespace changed_meanwhile_test_cc {

using ChangedMeanwhileTest = CatalogueWritesTest;

// A long task asks TMDB with no lock held, then writes what it fetched over
// the row as it is then: what another command did to the row while TMDB
// answered stands, and a task whose row was matched otherwise or trashed
// meanwhile writes nothing over it.
TEST_F(ChangedMeanwhileTest, WhatACommandDidWhileTMDBAnsweredStands) {
  // The inserted film has id "1", so a refresh asks for "movie:1" and brings the title "Neu". A
  // match by hand asks for "movie:2" and brings "Zwei".
  provider_->SetID("movie:1", MovieMeta("1", "Neu"));
  provider_->SetID("movie:2", MovieMeta("2", "Zwei"));
  using MediaRow = domain::MediaItem;
  auto refresh = [&](const MediaRow& row) {
    // The refresh works on a folder, so the file name is cut off: "/lib1/film.mkv" becomes
    // "/lib1".
    return op_->RefreshMediaLanguageByLibraryPath(row.Path.substr(0, row.Path.rfind('/'))).Status;
  };
  auto match = [&](const MediaRow& row) -> util::Status {
    auto matched = op_->ManualScrapeMovie(row.ID, "2");
    return matched ? util::Ok() : util::Fail(matched.error());
  };
  auto trash = [&](const MediaRow& row) -> util::Status {
    auto trashed = op_->SoftDeleteMediaByIDs({row.ID});
    return trashed ? util::Ok() : util::Fail(trashed.error());
  };
  // A scan that finds the file moved (beside it, or into a folder below)
  // and matches it anew as an episode.
  auto move_as_episode_to = [&](std::string suffix) {
    // The suffix is captured by value because the returned function outlives the call that made
    // it.
    return [&, suffix](const MediaRow& row) -> util::Status {
      // The suffix is added to the whole old path. ".moved.mkv" keeps the file in its folder,
      // while ".d/film.mkv" turns "/lib6/film.mkv" into "/lib6/film.mkv.d/film.mkv", one folder
      // down.
      const std::string path = row.Path + suffix;
      MediaRow rebuilt = Item(domain::kMediaItemTypeEpisode, "Episode 1", path);
      rebuilt.TmdbID = "70-e1";
      rebuilt.ParentTmdbID = "70";
      rebuilt.TopTmdbID = "7";
      rebuilt.SeasonNumber = 1;
      rebuilt.EpisodeNumber = 1;
      auto moved = command::MoveMediaFileWithNewMatch(*op_, util::Context::Background(), row, path, 0, 0, rebuilt);
      return moved ? util::Ok() : util::Fail(moved.error());
    };
  };
  auto move_as_episode = move_as_episode_to(".moved.mkv");
  // The move needs the series and the season of the new episode, and the request for the series is
  // the moment at which the commands in those cases run.
  provider_->SetID("series:7", SeriesMeta("7", "Show"));
  provider_->SetID("season:7:1", SeasonMeta("7", "70", 1));
  struct Case {
    std::string name;
    std::string fetch;                                     // during which the command runs
    std::function<util::Status(const MediaRow&)> command;  // what the user does meanwhile
    std::function<util::Status(const MediaRow&)> task;
    const util::ErrorId* error;  // the task's, none for success
    std::function<void(const MediaRow&)> check;
  } cases[] = {
      {"a move during a language refresh", "movie:1",
       [&](const MediaRow& row) -> util::Status {
         auto moved = op_->MoveMediaFile(row, row.Path + ".moved.mkv", 0, 0);
         return moved ? util::Ok() : util::Fail(moved.error());
       },
       refresh, nullptr,
       [](const MediaRow& now) {
         // Both changes survive: the path comes from the move, the title from the refresh.
         EXPECT_TRUE(now.Path.ends_with(".moved.mkv")) << now.Path;
         EXPECT_EQ(now.Title, "Neu");
       }},
      {"a match by hand during a language refresh", "movie:1", match, refresh, nullptr,
       [](const MediaRow& now) {
         EXPECT_EQ(now.TmdbID, "2");
         EXPECT_TRUE(now.ManualMatch);
         EXPECT_EQ(now.Title, "Zwei");
       }},
      {"a trash during a language refresh", "movie:1", trash, refresh, nullptr,
       [](const MediaRow& now) {
         // The row stays trashed, yet it still receives the refreshed title.
         EXPECT_TRUE(now.DeletedAt);
         EXPECT_EQ(now.Title, "Neu");
       }},
      {"a trash during a move with a new match", "series:7", trash, move_as_episode, nullptr,
       [](const MediaRow& now) {
         EXPECT_TRUE(now.DeletedAt);
         // Here too the trash stands, while the new path and the episode match are written to the
         // trashed row.
         EXPECT_TRUE(now.Path.ends_with(".moved.mkv")) << now.Path;
         EXPECT_EQ(now.ItemType, domain::kMediaItemTypeEpisode);
       }},
      // (The move wrote the scan's match over the user's.)
      {"a match by hand during a move with a new match", "series:7", match, move_as_episode, nullptr,
       [](const MediaRow& now) {
         // The two halves of the task are separate: the new path is kept because the file did
         // move, but the episode match gives way to the user's choice.
         EXPECT_TRUE(now.Path.ends_with(".moved.mkv")) << now.Path;
         EXPECT_EQ(now.ItemType, domain::kMediaItemTypeMovie);
         EXPECT_EQ(now.TmdbID, "2");
         EXPECT_TRUE(now.ManualMatch);
       }},
      {"an unmatch during a move into another folder with a new match", "series:7",
       [&](const MediaRow& row) { return op_->UnmatchMedia(row.ID); }, move_as_episode_to(".d/film.mkv"), nullptr,
       [](const MediaRow& now) {
         EXPECT_TRUE(now.Path.ends_with(".mkv.d/film.mkv")) << now.Path;
         EXPECT_EQ(now.ItemType, domain::kMediaItemTypeVideo);
         EXPECT_EQ(now.TmdbID, "");
         // The unmatched row must not be hung under the season that the scan's match would have
         // given it.
         EXPECT_EQ(now.ParentID, 0u);
       }},
      {"an unmatch during a match by hand", "movie:2", [&](const MediaRow& row) { return op_->UnmatchMedia(row.ID); },
       match, &command::kErrMediaMatchChangedMeanwhile,
       [](const MediaRow& now) { EXPECT_EQ(now.ItemType, domain::kMediaItemTypeVideo); }},
      {"a trash during a match by hand", "movie:2", trash, match, &store::kErrRecordNotFound,
       [](const MediaRow& now) {
         EXPECT_TRUE(now.DeletedAt);
         // The match fails with "record not found" and leaves the old id "1" in place of "2".
         EXPECT_EQ(now.TmdbID, "1");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has a folder of its own, so a refresh by folder can't touch the rows of earlier
    // cases.
    const MediaRow row = Movie("1", "/lib" + std::to_string(++n) + "/film.mkv");
    util::Status meanwhile = util::Ok();
    // The hook is set before the task starts. It refers to row and meanwhile, which both live
    // until the end of this round.
    provider_->BeforeAnswering(c.fetch, [&] { meanwhile = c.command(row); });
    util::Status outcome = c.task(row);
    // The command's own result is checked first, since the outcome of the task proves nothing if
    // the command failed.
    ASSERT_TRUE(meanwhile) << c.name << ": " << meanwhile.error().message();
    if (c.error) {
      ASSERT_FALSE(outcome) << c.name;
      // Errors are compared by identity, so a change of wording doesn't break the case.
      EXPECT_TRUE(outcome.error().Is(*c.error)) << c.name << ": " << outcome.error().message();
    } else {
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error().message();
    }
    // Row also returns trashed rows, which the trash cases depend on.
    auto now = Row(row.ID);
    ASSERT_TRUE(now) << c.name;
    SCOPED_TRACE(c.name);
    c.check(*now);
  }
}

}  // namespace changed_meanwhile_test_cc
}  // namespace
}  // namespace media::testing
