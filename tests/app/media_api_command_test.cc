/*
 * Drives the media commands of a running service over HTTP and checks the answers, the service's
 * log and the rows left in the catalogue. A test sets its scene by adding rows, by writing to the
 * store directly, or by placing video files and scanning them, then sends requests and compares
 * bodies and statuses. Work that goes on after a request has been answered is awaited through log
 * text or row counts before the end state is judged. Where timing matters, TMDB answers are held
 * or delayed first and the command sent second, so that the overlap under test does happen.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/media_command_fixture.h"
#include "support/eventually.h"
#include "util/timefmt.h"

namespace app {
namespace {
namespace media_api_command_test_cc {

using media::domain::kMediaItemTypeDirectory;
using media::domain::kMediaItemTypeEpisode;
using media::domain::kMediaItemTypeMovie;
using media::domain::kMediaItemTypeSeason;
using media::domain::kMediaItemTypeSeries;
using testing::MediaCommandE2E;

// The requests run in order against one film and build on each other: the checks after the table
// read what the accepted rows left behind, so reordering or removing rows changes what the later
// lines must expect.
TEST_F(MediaCommandE2E, WatchStateExamples) {
  std::string id = std::to_string(FilmWithTracks().ID);
  std::string path = "/media/" + id + "/watch-state";
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  // The first row stores 42 and the last stores a1. The refused rows between them must leave no
  // trace, since 42 is read back afterwards. Null, an empty string and a plain id are three
  // different accepted inputs for a track, while a wrong type, an unknown subtitle and a NUL
  // character are refused with their own messages.
  const Case cases[] = {
      {R"({"progressSeconds":42})", 200, kSuccess},
      {R"({"progressSeconds":-1})", 400, Invalid("progressSeconds must be 0 or more")},
      {R"({"progressSeconds":"ten"})", 400, Invalid("progressSeconds must be an integer")},
      {R"({"selectedSubtitleId":7})", 400, Invalid("selectedSubtitleId must be a string")},
      {R"({"selectedSubtitleId":"nope"})", 400, Invalid("subtitle not found: nope")},
      {R"({"selectedAudioId":"a\u0000"})", 400, Invalid("selectedAudioId must not contain NUL characters")},
      {R"([1,2])", 400, Invalid("request body must be a JSON object")},
      {R"({"selectedSubtitleId":null,"selectedAudioId":null})", 200, kSuccess},
      {R"({"selectedSubtitleId":""})", 200, kSuccess},
      {R"({"selectedAudioId":"a1"})", 200, kSuccess},
  };
  for (const Case& c : cases) {
    auto res = Send("PATCH", path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.body;
    EXPECT_EQ(res->body, c.answer) << c.body;
  }
  // The value is 100 opening and 100 closing brackets, which is balanced JSON, so it is the
  // nesting depth that gets it refused. It must fail as an invalid body and not, like "ten" above,
  // as a value that is not an integer.
  auto deep = Send("PATCH", path, R"({"progressSeconds":)" + std::string(100, '[') + std::string(100, ']') + "}");
  EXPECT_EQ(deep->status, 400);
  // A find result of 0 pins the start of the body and leaves the rest of the parser's message
  // open.
  EXPECT_EQ(deep->body.find(R"({"code":400,"message":"","error":"invalid request: invalid JSON body)"), 0u);

  // This block comes from the request that sent an empty selectedSubtitleId: an empty string is
  // logged as <empty>, a field that was left out as <unchanged>. The log is waited for because its
  // text may arrive after the HTTP answer.
  EXPECT_TRUE(service_->WaitOutput("事件: 媒体播放轨道更新完成\n媒体ID: " + id +
                                   "\n字幕轨道ID: <empty>\n音频轨道ID: <unchanged>"))
      << service_->Output();
  EXPECT_TRUE(service_->WaitOutput("媒体ID: " + id + "\n字幕轨道ID: <unchanged>\n音频轨道ID: a1"));
  // Progress is still 42 although several accepted requests came after it, because a request that
  // carries track ids alone leaves the progress as it was.
  util::Json state = Body(Get("/media/" + id))["state"];
  EXPECT_EQ(state["progressSeconds"], 42);
  EXPECT_EQ(state["selectedAudioId"], "a1");

  EXPECT_EQ(Send("PUT", "/media/" + id + "/favorite")->body, kSuccess);
  EXPECT_EQ(Body(Get("/media/" + id))["state"]["isFavorite"], true);
  EXPECT_EQ(Send("DELETE", "/media/" + id + "/favorite")->body, kSuccess);
  EXPECT_TRUE(service_->WaitOutput("事件: 媒体收藏状态更新完成\n媒体ID: " + id + "\n已收藏: false"));
  // Deleting the watch state takes progress from 42 back to 0, while the item itself stays
  // readable.
  EXPECT_EQ(Send("DELETE", path)->body, kSuccess);
  EXPECT_EQ(Body(Get("/media/" + id))["state"]["progressSeconds"], 0);
}

// The film is not named by any request here. It is there so that the last check can show that
// neither the refused requests nor those that matched nothing removed an unrelated row.
TEST_F(MediaCommandE2E, BatchBodiesAndCounts) {
  auto film = Add(Item(kMediaItemTypeMovie, "Kept", "/Movies/Kept.mkv"));
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string answer;
  };
  // An id or path without a row is no error: the answer is 200 with a count of 0.
  // 9223372036854775808 is 2^63, one above the largest signed 64-bit value; it and 0 fail the
  // range check, whereas -3 and "1" already fail the check for a list of non-negative integers and
  // so get the other message.
  const Case cases[] = {
      {"/media/batch/delete", R"({"ids":[987654321]})", 200, R"({"count":0})"},
      {"/media/batch/delete", R"({"ids":[9223372036854775808]})", 400,
       Invalid("ids must hold numbers between 1 and 9223372036854775807")},
      {"/media/batch/delete", R"({"ids":[]})", 400, Invalid("ids is required")},
      {"/media/batch/delete", R"({})", 400, Invalid("ids is required")},
      {"/media/batch/delete", R"({"ids":[0]})", 400,
       Invalid("ids must hold numbers between 1 and 9223372036854775807")},
      {"/media/batch/delete", R"({"ids":[-3]})", 400, Invalid("ids must be a list of non-negative integers")},
      {"/media/batch/delete", R"({"ids":"1"})", 400, Invalid("ids must be a list of non-negative integers")},
      {"/media/batch/restore", R"({"ids":[987654321]})", 200, R"({"count":0})"},
      {"/media/batch/permanent-delete", R"({"ids":[987654321]})", 200, R"({"count":0})"},
      {"/media/batch/delete-by-path", R"({"paths":[""]})", 400, Invalid("paths must not hold empty paths")},
      {"/media/batch/delete-by-path", R"({"paths":["/a\u0000b"]})", 400,
       Invalid("paths must not contain NUL characters")},
      {"/media/batch/delete-by-path", R"({"paths":["/Nowhere"]})", 200, R"({"count":0})"},
      {"/media/batch/permanent-delete-by-path", R"({"paths":[7]})", 400, Invalid("paths must be a list of strings")},
  };
  for (const Case& c : cases) {
    auto res = Send("POST", c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(res->body, c.answer) << c.path << " " << c.body;
  }
  EXPECT_EQ(Send("POST", "/media/batch/delete", "not json")->status, 400);
  // The server may close the connection before the client has sent it all.
  auto oversize = Send("POST", "/media/batch/delete", std::string(9 << 20, ' '));
  // The body is 9 << 20 = 9437184 spaces. A missing result means that the connection broke while
  // sending, which is accepted; if an answer does arrive, it must be 413.
  if (oversize) {
    EXPECT_EQ(oversize->status, 413);
  }
  EXPECT_EQ(Get("/media/" + std::to_string(film.ID))->status, 200);
}

// Takes one film through delete, restore and clear. The steps depend on each other: the restore
// needs the row in the trash, and the clear at the end must find nothing because the restore took
// the row out again.
TEST_F(MediaCommandE2E, TrashRestoreAndClear) {
  auto film = Add(Item(kMediaItemTypeMovie, "Gone", "/Movies/Gone.mkv"));
  std::string ids = R"({"ids":[)" + std::to_string(film.ID) + "]}";
  EXPECT_EQ(Send("POST", "/media/batch/delete", ids)->body, R"({"count":1})");
  EXPECT_EQ(Get("/media/" + std::to_string(film.ID))->body, kNotFound);
  // The trash holds one row, so offset 5 lies past its end. The answer still carries that row,
  // which means an offset beyond the last item yields a page with items and not an empty one.
  util::Json trash = Body(Get("/media/trash?offset=5&limit=1"));
  EXPECT_EQ(trash["total"], 1);
  EXPECT_EQ(trash["items"].size(), 1u);
  EXPECT_EQ(Send("POST", "/media/batch/restore", ids)->body, R"({"count":1})");
  EXPECT_EQ(Get("/media/" + std::to_string(film.ID))->status, 200);
  // The count is 0 because the film was restored just before; a 1 here would mean that the restore
  // had left something in the trash.
  EXPECT_EQ(Send("DELETE", "/media/trash")->body, R"({"count":0})");
  EXPECT_TRUE(service_->WaitOutput("事件: 媒体回收站清空完成\n媒体数: 0"));
}

// A trashed copy of a file whose file has a live row again (as two instances
// once left them) is folded into that row on restore; the other ids of the
// request are restored as usual.
TEST_F(MediaCommandE2E, RestoreFoldsACopyWhoseFileHasALiveRow) {
  // Small fixed times make the order of events explicit: 1000 is before 1100, which is before
  // 2000. The store is written directly because the test has to choose these times itself.
  auto at = [](int64_t seconds) { return util::SysTime(std::chrono::seconds(seconds)); };
  media::store::Store& store = *op_->Store;
  std::vector<media::domain::MediaItem> copy{Item(media::domain::kMediaItemTypeVideo, "A", "/Movies/A.mkv")};
  // The id is read from the vector element after this call, so the calls below must not move above
  // it.
  ASSERT_TRUE(store.CreateMediaBatch(copy));
  ASSERT_TRUE(store.UpsertWatchProgress(user_, copy[0].ID, 7200, at(1000), at(1000)));
  ASSERT_TRUE(store.SetFavorite(user_, copy[0].ID, at(1100)));
  ASSERT_TRUE(store.UpsertSelectedSubtitle(user_, copy[0].ID, "s1"));
  // The copy goes to the trash before the second row with the same path is created, so the path
  // has one live row at a time, which is the situation the restore has to deal with.
  ASSERT_TRUE(store.SoftDeleteMediaByIDs(user_, {copy[0].ID}));
  std::vector<media::domain::MediaItem> film{Item(kMediaItemTypeMovie, "A", "/Movies/A.mkv")};
  film[0].TmdbID = "550";
  ASSERT_TRUE(store.CreateMediaBatch(film));
  // The live row was watched later (2000 against 1000) but never completed, and it has no
  // favourite and no subtitle choice. That way the checks below can tell which row each merged
  // value came from.
  ASSERT_TRUE(store.UpsertWatchProgress(user_, film[0].ID, 600, at(2000), std::nullopt));
  auto other = Add(Item(kMediaItemTypeMovie, "B", "/Movies/B.mkv"));
  ASSERT_TRUE(store.SoftDeleteMediaByIDs(user_, {other.ID}));

  // Doubled braces are literal braces to fmt, so with ids 3 and 4 the body reads {"ids":[3,4]}.
  auto restored = Send("POST", "/media/batch/restore", fmt::format(R"({{"ids":[{},{}]}})", copy[0].ID, other.ID));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->status, 200) << restored->body;
  // The folded copy counts as restored, so two ids give 2 although a single row came back under
  // its own id.
  EXPECT_EQ(restored->body, R"({"count":2})");

  EXPECT_EQ(Get("/media/" + std::to_string(other.ID))->status, 200);
  EXPECT_EQ(Get("/media/" + std::to_string(copy[0].ID))->body, kNotFound) << "the copy is folded away";
  util::Json item = Body(Get("/media/" + std::to_string(film[0].ID)));
  EXPECT_EQ(item["tmdbId"], "550") << "the live row keeps its match";
  util::Json state = item["state"];
  // Progress follows the later viewing: 600 seen at 2000 wins over 7200 seen at 1000, even though
  // it is the smaller number. Completion, favourite and subtitle have no value on the live row, so
  // the copy's values fill them.
  EXPECT_EQ(state["progressSeconds"], 600) << "progress of the state watched last";
  EXPECT_EQ(state["lastWatchedAt"], util::FormatRFC3339(at(2000)));
  EXPECT_EQ(state["completedAt"], util::FormatRFC3339(at(1000)));
  EXPECT_EQ(state["favoriteAt"], util::FormatRFC3339(at(1100)));
  EXPECT_EQ(state["selectedSubtitleId"], "s1");
  // The fold must use up the trashed copy; if the row stayed in the trash, a later restore could
  // meet the same file again.
  util::Json trash = Body(Get("/media/trash"));
  EXPECT_EQ(trash["total"], 0);
}

// A removal on the row that stays is later than what a trashed copy of the
// file holds, so the fold keeps it removed; what the copy alone holds comes
// along.
TEST_F(MediaCommandE2E, RestoreFoldKeepsAFavouriteAndACompletionTheUserRemoved) {
  auto at = [](int64_t seconds) { return util::SysTime(std::chrono::seconds(seconds)); };
  media::store::Store& store = *op_->Store;
  std::vector<media::domain::MediaItem> copy{Item(media::domain::kMediaItemTypeVideo, "A", "/Movies/A.mkv")};
  ASSERT_TRUE(store.CreateMediaBatch(copy));
  ASSERT_TRUE(store.UpsertWatchProgress(user_, copy[0].ID, 7200, at(1000), at(1000)));
  ASSERT_TRUE(store.SetFavorite(user_, copy[0].ID, at(1100)));
  ASSERT_TRUE(store.UpsertSelectedSubtitle(user_, copy[0].ID, "s1"));
  ASSERT_TRUE(store.SoftDeleteMediaByIDs(user_, {copy[0].ID}));
  std::vector<media::domain::MediaItem> film{Item(kMediaItemTypeMovie, "A", "/Movies/A.mkv")};
  film[0].TmdbID = "550";
  ASSERT_TRUE(store.CreateMediaBatch(film));
  const std::string film_path = "/media/" + std::to_string(film[0].ID);
  // The live row first gains a favourite and a completion and then loses both through the API. A
  // row that merely never had them would take the copy's values, as the test before this one
  // shows.
  ASSERT_EQ(Send("PUT", film_path + "/favorite")->status, 200);
  ASSERT_TRUE(store.UpsertWatchProgress(user_, film[0].ID, 7200, at(2500), at(2500)));
  util::Json before = Body(Get(film_path))["state"];
  // Makes sure both values were really set. Without this, the empty fields at the end could come
  // from a setup that never worked.
  ASSERT_TRUE(before["isFavorite"] == true && before["completedAt"] != "") << before.dump();
  ASSERT_EQ(Send("DELETE", film_path + "/favorite")->status, 200);
  // Removing the watch state has to clear the completion as well as the progress, and the removal
  // must outweigh the copy's completion at 1000.
  ASSERT_EQ(Send("DELETE", film_path + "/watch-state")->status, 200);

  auto restored = Send("POST", "/media/batch/restore", fmt::format(R"({{"ids":[{}]}})", copy[0].ID));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->body, R"({"count":1})");
  EXPECT_EQ(Get("/media/" + std::to_string(copy[0].ID))->body, kNotFound) << "the copy is folded away";
  util::Json state = Body(Get(film_path))["state"];
  EXPECT_EQ(state["isFavorite"], false) << state.dump();
  EXPECT_EQ(state["favoriteAt"], "") << state.dump();
  EXPECT_EQ(state["completedAt"], "") << state.dump();
  // The live row never had a subtitle chosen or removed, so there is nothing to outweigh the
  // copy's s1.
  EXPECT_EQ(state["selectedSubtitleId"], "s1") << state.dump();
}

// A series trashed with its season and episode, a new episode scanned since
// (which makes a new series and season), then the old episode restored: one
// series and one season, which take the trashed ones' states.
TEST_F(MediaCommandE2E, RestoreBesideALiveSeriesFoldsTheTrashedSeriesAndSeason) {
  PlaceVideo("/Shows/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  ScanLibrary("/Shows", 1);
  const uint64_t first = LiveID("item_type = 'Episode' AND path LIKE '%S01E01.mkv'");
  // The old ids are looked up while the rows are still live; after the delete and the second scan
  // the same condition would find the new series.
  const uint64_t old_series = LiveID("item_type = 'Series'");
  ASSERT_NE(old_series, 0u) << service_->Output();
  ASSERT_EQ(Send("PUT", fmt::format("/media/{}/favorite", old_series))->status, 200);
  auto trashed = Send("POST", "/media/batch/delete", fmt::format(R"({{"ids":[{}]}})", old_series));
  ASSERT_TRUE(trashed);
  // Deleting the series takes its children along: one series, one season and one episode make 3.
  ASSERT_EQ(trashed->body, R"({"count":3})");

  PlaceVideo("/Shows/Game of Thrones/Game.of.Thrones.S01E02.mkv");
  ScanLibrary("/Shows", 1);
  // The second scan must not bring the trashed series back or attach to it. Without a separate
  // live series the restore below would have nothing to fold into.
  ASSERT_EQ(Count("item_type = 'Series' AND deleted_at IS NULL"), 1) << "the scan made a new series";

  // The request names the episode alone, yet its trashed season and series have to be dealt with
  // too, or the restored episode would have no live parent.
  auto restored = Send("POST", "/media/batch/restore", fmt::format(R"({{"ids":[{}]}})", first));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->status, 200) << restored->body;
  EXPECT_EQ(Count("item_type = 'Series' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(Count("item_type = 'Season' AND deleted_at IS NULL"), 1);
  // The two episodes are the restored S01E01 and the newly scanned S01E02, now under a single
  // series and season.
  EXPECT_EQ(Count("item_type = 'Episode' AND deleted_at IS NULL"), 2);
  EXPECT_EQ(Count("deleted_at IS NOT NULL"), 0) << "nothing is left in the trash";

  // The id of the surviving series is taken from the listing, so the test does not depend on which
  // of the two series rows survives. The favourite was set on the old one and must show on
  // whichever row is left.
  util::Json listed = Body(Get("/media?category=tv"));
  int series_listed = 0;
  uint64_t live_series = 0;
  for (const util::Json& item : listed["items"]) {
    if (item["itemType"] != kMediaItemTypeSeries) continue;
    ++series_listed;
    live_series = item["id"].get<uint64_t>();
  }
  EXPECT_EQ(series_listed, 1) << listed.dump();
  util::Json series = Body(Get(fmt::format("/media/{}", live_series)));
  EXPECT_EQ(series["state"]["isFavorite"], true) << "the trashed series' state folds in\n" << series.dump();
}

// An unmatch of a series while one of its episodes is in the trash reaches
// that episode too: restored, it is a plain video of its folder, listed,
// and not an episode of a series that no longer exists.
TEST_F(MediaCommandE2E, AnEpisodeTrashedWhenItsSeriesWasUnmatchedComesBackListed) {
  PlaceVideo("/Shows/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  PlaceVideo("/Shows/Game of Thrones/Game.of.Thrones.S01E02.mkv");
  ScanLibrary("/Shows", 2);
  const uint64_t trashed = LiveID("item_type = 'Episode' AND path LIKE '%S01E02.mkv'");
  const uint64_t series = LiveID("item_type = 'Series'");
  const std::string ids = fmt::format(R"({{"ids":[{}]}})", trashed);
  // The episode has to be in the trash before the unmatch, because the test is about the unmatch
  // reaching rows that are not live.
  ASSERT_EQ(Send("POST", "/media/batch/delete", ids)->status, 200);
  ASSERT_EQ(Send("DELETE", fmt::format("/media/{}/match", series))->status, 200);
  ASSERT_EQ(Send("POST", "/media/batch/restore", ids)->status, 200);

  EXPECT_EQ(Body(Get(fmt::format("/media/{}", trashed)))["itemType"], "Video");
  // There is no deleted_at condition here, so a series, season or episode row left in the trash
  // would be counted as well.
  EXPECT_EQ(Count("item_type IN ('Series', 'Season', 'Episode')"), 0);
  auto listed = Get("/media");
  ASSERT_TRUE(listed);
  // The quotes and the closing comma make the match exact: searching for id 12 this way does not
  // hit 123.
  EXPECT_NE(listed->body.find(fmt::format("\"id\":{},", trashed)), std::string::npos) << listed->body;
}

// A rescrape of a series whose episodes wait on TMDB, and an unmatch of the
// series meanwhile: the catalogue ends as the two commands one after the
// other leave it, plain videos in one folder item, and no folder item is left
// empty.
TEST_F(MediaCommandE2E, AnUnmatchDuringARescrapeOfTheSeriesLeavesNoEmptyFolder) {
  for (int e = 1; e <= 3; ++e) PlaceVideo(fmt::format("/Series/Game of Thrones/Game.of.Thrones.S01E0{}.mkv", e));
  ScanLibrary("/Series", 3);
  const uint64_t series = LiveID("item_type = 'Series'");
  ASSERT_NE(series, 0u) << service_->Output();
  ASSERT_EQ(Count("item_type = 'Episode' AND deleted_at IS NULL"), 3);

  // The scan may already have searched TMDB. Old requests are dropped so that the wait below can
  // be satisfied by the rescrape's own search and nothing earlier.
  tmdb_->ClearRequests();
  tmdb_->Hold("/search/tv");
  auto rescrape = Send("POST", fmt::format("/media/{}/rescrape", series));
  ASSERT_TRUE(rescrape);
  // The result is kept and asserted after the release. An ASSERT returns from the test at once,
  // and doing so here would leave the search held.
  const bool waiting = testsupport::Eventually([&] { return !tmdb_->Requests("/search/tv").empty(); });
  // This request is sent and answered while the search is still held, so an unmatch that waited
  // for the rescrape to finish would stall here.
  auto unmatched = Send("DELETE", fmt::format("/media/{}/match", series));
  tmdb_->Release("/search/tv");
  ASSERT_TRUE(waiting) << service_->Output();
  ASSERT_EQ(rescrape->status, 200) << rescrape->body;
  ASSERT_TRUE(unmatched);
  EXPECT_EQ(unmatched->status, 200) << unmatched->body;
  // The counts below mean something once the rescrape has ended, since until then it could still
  // write rows. Its closing log block, which names the series id, marks that moment.
  EXPECT_TRUE(service_->WaitOutput(fmt::format("媒体ID列表: [{}]\n执行耗时", series), std::chrono::seconds(30)))
      << service_->Output();

  EXPECT_EQ(EmptyFolders(), 0);
  EXPECT_EQ(Count("item_type IN ('Series', 'Season', 'Episode') AND deleted_at IS NULL"), 0);
  // The three episodes end up as three plain videos, each with a parent, and the next check allows
  // a single folder for them.
  EXPECT_EQ(Count("item_type = 'Video' AND deleted_at IS NULL AND parent_id <> 0"), 3);
  EXPECT_EQ(Count("item_type = 'Directory' AND deleted_at IS NULL"), 1);
}

// With TMDB answering in 5 s, a rescrape of one episode holds no lock that
// a restore or a move of another episode of its series waits on: each
// answers within a second, however far the rescrape has gone.
TEST_F(MediaCommandE2E, ARescrapeWaitingOnTMDBHoldsNoLockOthersWaitOn) {
  const std::string folder = "/Series/Game of Thrones/Season 1/";
  for (int e = 1; e <= 3; ++e) PlaceVideo(fmt::format("{}Game.of.Thrones.S01E0{}.mkv", folder, e));
  ScanLibrary("/Series", 3);
  const uint64_t rescraped = LiveID("path LIKE '%S01E01.mkv'");
  const std::string restored = std::to_string(LiveID("path LIKE '%S01E02.mkv'"));
  ASSERT_EQ(Send("POST", "/media/batch/delete", R"({"ids":[)" + restored + "]}")->status, 200);

  // The delay is set after the scan, so it slows the rescrape and not the setup.
  tmdb_->SetDefaultDelay(std::chrono::seconds(5));
  auto rescrape = Send("POST", fmt::format("/media/{}/rescrape", rescraped));
  ASSERT_EQ(rescrape->status, 200) << rescrape->body;
  // This text marks the end of the rescrape in the log; the loop below runs until it appears.
  const std::string done = fmt::format("媒体ID列表: [{}]\n执行耗时", rescraped);
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds slowest_restore{0}, slowest_move{0};
  int moves = 0;
  // Bounds the loop in case the rescrape never ends; the check after the loop then fails with the
  // log as its message.
  const auto deadline = Clock::now() + std::chrono::minutes(3);
  // Each pass times one restore and one move while the rescrape is under way. The slowest of each
  // is kept, because a lock held for just part of the rescrape would be hidden by an average.
  while (service_->Output().find(done) == std::string::npos && Clock::now() < deadline) {
    auto started = Clock::now();
    auto answer = Send("POST", "/media/batch/restore", R"({"ids":[)" + restored + "]}");
    slowest_restore =
        std::max(slowest_restore, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    ASSERT_EQ(answer->status, 200) << answer->body;
    // Puts the episode back in the trash so that the next pass has something to restore. This is
    // outside the measured time.
    ASSERT_EQ(Send("POST", "/media/batch/delete", R"({"ids":[)" + restored + "]}")->status, 200);

    // The third episode's file takes another name; the next pass moves its row.
    const std::string from =
        fmt::format("{}Game.of.Thrones.S01E03{}.mkv", folder, moves == 0 ? "" : "." + std::to_string(moves));
    // The old name is built before the counter goes up. The first pass renames S01E03.mkv to
    // S01E03.1.mkv, the second S01E03.1.mkv to S01E03.2.mkv, so a pass starts from the name the
    // last one left.
    const std::string to = fmt::format("{}Game.of.Thrones.S01E03.{}.mkv", folder, ++moves);
    std::filesystem::rename(Root("home") + "/" + user_ + from, Root("home") + "/" + user_ + to);
    // The move is timed from the scan request until the row shows the new path. The row is polled
    // every 20 ms, which is small against the limit of one second, and the wait of 30 seconds lets
    // a slow move be measured and not just cut off.
    started = Clock::now();
    ASSERT_EQ(Send("POST", "/medialib/scan")->status, 200);
    ASSERT_TRUE(testsupport::Eventually([&] { return Count("path = '" + to + "'") == 1; }, std::chrono::seconds(30),
                                        std::chrono::milliseconds(20)))
        << service_->Output();
    slowest_move =
        std::max(slowest_move, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The delay is taken away before the final checks, as a failing ASSERT would skip anything
  // placed after it.
  tmdb_->SetDefaultDelay(std::chrono::milliseconds(0));
  ASSERT_NE(service_->Output().find(done), std::string::npos) << service_->Output();
  // Guards against an empty success: if the rescrape finished almost at once, the two time limits
  // would hold without anything having overlapped.
  EXPECT_GE(moves, 3) << "the rescrape ended too soon to show anything";
  EXPECT_LT(slowest_restore, std::chrono::seconds(1));
  EXPECT_LT(slowest_move, std::chrono::seconds(1));
  EXPECT_EQ(Count("item_type = 'Series' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(Count("item_type = 'Season' AND deleted_at IS NULL"), 1);
}

// The same folder is refused for two different reasons: unmatch does not take a Directory at all,
// while rescrape looks inside it and finds no video.
TEST_F(MediaCommandE2E, UnmatchAndRescrapeRefusals) {
  auto folder = Add(Item(kMediaItemTypeDirectory, "Loose", "/Loose"));
  std::string id = std::to_string(folder.ID);
  EXPECT_EQ(Send("DELETE", "/media/" + id + "/match")->body,
            Invalid("unsupported media item type for unmatch: Directory"));
  EXPECT_EQ(Send("POST", "/media/" + id + "/rescrape")->body,
            Invalid("no video media items in directory for rescrape"));
  EXPECT_EQ(Send("POST", "/media/abc/rescrape")->status, 400);
}

TEST_F(MediaCommandE2E, RescrapesOfOneSeasonFoldIntoTheActiveTask) {
  auto season = SeasonWithEpisode();
  // Both searches are held so that the first task cannot finish before the second request arrives;
  // a finished task would leave nothing active to fold into.
  tmdb_->Hold("/search/tv");
  tmdb_->Hold("/search/movie");
  std::string path = "/media/" + std::to_string(season.ID) + "/rescrape";
  auto first = Send("POST", path);
  auto second = Send("POST", path);
  // The release comes before the assertions, so a failed one does not leave the task waiting on a
  // held search.
  tmdb_->Release("/search/tv");
  tmdb_->Release("/search/movie");
  ASSERT_EQ(first->status, 200) << first->body;
  // The whole object is compared for both answers, so the second request must get the first one's
  // task id and may not add or lose a field.
  util::Json expected = {{"taskId", "match-1"},
                         {"status", "queued"},
                         {"kind", "rescrape_media"},
                         {"sourceMediaIds", util::Json::array({season.ID})}};
  EXPECT_EQ(Body(first), expected);
  EXPECT_EQ(Body(second), expected);
  EXPECT_TRUE(
      service_->WaitOutput("事件: 重新刮削任务提交完成\n媒体ID: " + std::to_string(season.ID) + "\n任务ID: match-1"));
}

// The task's statuses as the stream shows them; a task that fails names the
// file by its home-relative path, never by the server's.
TEST_F(MediaCommandE2E, StreamShowsQueuedRunningAndOneFinalStatus) {
  struct Case {
    const char* name;
    const char* path;
    const char* source;
    // Tells which ending to expect: a file without a picture must fail as not playable, and the
    // other one may end either way.
    bool playable;
  } cases[] = {
      {"film", "/Movies/Fight.Club.1999.mp4", "sdr_h264.mp4", true},
      {"unplayable film", "/Movies/Heat.1995.mp4", "audio_only.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceVideo(c.path, c.source);
    auto film = Add(Item(kMediaItemTypeMovie, c.name, c.path));
    // The mutex guards what the reader thread and the test share: the open flag, the text received
    // and the content type. These are declared before the thread, so on leaving the scope the
    // thread is joined before they are destroyed.
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::string received;
    std::string content_type;
    httplib::Client client = service_->Client();
    std::jthread reader([&] {
      client.Get(
          "/media/match-tasks/stream", Me(),
          [&](const httplib::Response& res) {
            // Runs when the response headers arrive, before any event, and so tells the test that
            // the stream is open.
            std::lock_guard lock(mu);
            content_type = res.get_header_value("Content-Type");
            open = true;
            cv.notify_all();
            return true;
          },
          [&](const char* data, size_t n) {
            std::lock_guard lock(mu);
            received.append(data, n);
            cv.notify_all();
            // Returning false ends the request, which is how the reader thread stops by itself
            // after a final status. The search covers the text gathered so far because a chunk may
            // split a word, for example "succ" and "eeded".
            return received.find("succeeded") == std::string::npos && received.find("failed") == std::string::npos &&
                   received.find("canceled") == std::string::npos;
          });
    });
    bool opened;
    {
      std::unique_lock lock(mu);
      // The task is submitted after the stream has opened; submitted earlier, its queued event
      // could be gone before anyone listened.
      opened = cv.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
    }
    // Destroying a jthread requests a stop and then joins, but this reader takes no stop token.
    // Without stopping the client, the join could wait on the open request.
    if (!opened) client.stop();  // the reader ends before the test does
    ASSERT_TRUE(opened) << "the stream did not open";
    auto submitted = Send("POST", "/media/" + std::to_string(film.ID) + "/rescrape");
    EXPECT_EQ(submitted->status, 200) << submitted->body;
    // Once the thread is joined, the strings it filled can be read without the lock.
    reader.join();
    EXPECT_EQ(content_type, "text/event-stream");
    std::vector<util::Json> events;
    // For "event:status\ndata:{}\n" the marker is at 13, so the payload starts at 18 and runs to
    // the newline at 20, giving a length of 20 - 13 - 5 = 2.
    for (size_t at = received.find("data:"); at != std::string::npos; at = received.find("data:", at + 1)) {
      std::string line = received.substr(at + 5, received.find('\n', at) - at - 5);
      events.push_back(*util::ParseJson(line));
      EXPECT_EQ(events.back()["taskId"], Body(submitted)["taskId"]);
    }
    // Exactly three events: a repeated status, or one more after the final one in the text
    // received, fails here.
    ASSERT_EQ(events.size(), 3u) << received;
    EXPECT_EQ(events[0]["status"], "queued");
    EXPECT_EQ(events[1]["status"], "running");
    EXPECT_EQ(received.find("event:status\ndata:"), 0u) << received;
    if (c.playable) {
      // The test fixes the number and order of statuses for a playable film, not whether a match
      // is found; the checks on the failure text below do not apply to it.
      EXPECT_TRUE(events[2]["status"] == "succeeded" || events[2]["status"] == "failed") << received;
      continue;
    }
    EXPECT_EQ(events[2]["status"], "failed") << received;
    EXPECT_NE(received.find(std::string("media file is not playable: path=") + c.path), std::string::npos) << received;
    // The message must carry the path as the user knows it, so the server's own home directory may
    // not occur anywhere in the stream.
    EXPECT_EQ(received.find(Root("home")), std::string::npos) << received;
  }
}

TEST_F(MediaCommandE2E, ManualScrapeRefusals) {
  auto film = Add(Item(kMediaItemTypeMovie, "Film", "/Movies/Film.mkv"));
  auto season = SeasonWithEpisode();
  auto other = Add(Item(kMediaItemTypeMovie, "Other", "/Movies/Other.mkv"));
  std::string f = std::to_string(film.ID), s = std::to_string(season.ID), o = std::to_string(other.ID);
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string answer;
  };
  // The rows also pin the order of the checks. Season number 0 and series id x1 are both sent with
  // empty bindings, and the complaint is about the number or the id, so those are checked before
  // the bindings count as empty. Missing bindings and an empty list have different messages.
  // 99999999999 is above 2147483647, the largest 32-bit signed value, and is reported as out of
  // range, not as a wrong type.
  const Case cases[] = {
      {"/media/manual-scrape/movie", R"({"mediaId":0,"movieTmdbId":"550"})", 400,
       Invalid("mediaId must be between 1 and 9223372036854775807")},
      {"/media/manual-scrape/movie", R"({"mediaId":)" + f + "}", 400, Invalid("movieTmdbId is required")},
      {"/media/manual-scrape/movie", R"({"mediaId":)" + f + R"(,"movieTmdbId":"abc"})", 400,
       Invalid("invalid manual scrape target: invalid movie tmdb id: abc")},
      {"/media/manual-scrape/movie", R"({"mediaId":)" + s + R"(,"movieTmdbId":"550"})", 400,
       Invalid("unsupported media item type for manual scrape: Season")},
      {"/media/manual-scrape/movie", R"({"mediaId":987654321,"movieTmdbId":"550"})", 404, kNotFound},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":1})", 400,
       Invalid("bindings is required")},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[]})", 400,
       Invalid("manual scrape bindings is empty")},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":0,"bindings":[]})", 400,
       Invalid("seasonNumber must be 1 or more")},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"x1","seasonNumber":1,"bindings":[]})", 400,
       Invalid("invalid manual scrape target: invalid series tmdb id: x1")},
      {"/media/manual-scrape/tv-season",
       R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{"mediaId":)" + f + R"(,"episodeNumber":1},{"mediaId":)" +
           o + R"(,"episodeNumber":1}]})",
       400, Invalid("duplicate manual scrape episode: 1")},
      {"/media/manual-scrape/tv-season",
       R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{"mediaId":)" + f + R"(,"episodeNumber":1},{"mediaId":)" +
           f + R"(,"episodeNumber":2}]})",
       400, Invalid("duplicate manual scrape media: " + f)},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{"mediaId":1}]})", 400,
       Invalid("bindings must hold objects with mediaId and episodeNumber")},
      {"/media/manual-scrape/tv-season",
       R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{"mediaId":1,"episodeNumber":0}]})", 400,
       Invalid("bindings.episodeNumber must be 1 or more")},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":99999999999,"bindings":[]})", 400,
       Invalid("seasonNumber is out of range")},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[]})", 400, Invalid("mediaIds is required")},
  };
  for (const Case& c : cases) {
    auto res = Send("POST", c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.body;
    EXPECT_EQ(res->body, c.answer) << c.body;
  }
  struct Read {
    std::string path;
    std::string detail;
  };
  // Paths are decoded before they are checked: %20 becomes a blank and counts as missing, and
  // 1%2F2 reaches the handler as the single id 1/2 without being split into two path segments. The
  // limits 0 and 201 lie just outside the allowed 1 to 200.
  const Read reads[] = {
      {"/media/manual-scrape/search?keyword=%20&kind=movie", "keyword is required"},
      {"/media/manual-scrape/search?keyword=x&kind=series", "kind must be one of movie tv all"},
      {"/media/manual-scrape/search?keyword=x", "kind is required"},
      {"/media/manual-scrape/search?keyword=x&kind=all&limit=0", "limit must be between 1 and 200"},
      {"/media/manual-scrape/search?keyword=x&kind=all&limit=201", "limit must be between 1 and 200"},
      {"/media/manual-scrape/tv/%20/seasons", "series tmdb id is required"},
      {"/media/manual-scrape/tv/1399/seasons/0/episodes", "invalid season number"},
      {"/media/manual-scrape/tv/1399/seasons/-1/episodes", "invalid season number"},
      {"/media/manual-scrape/tv/1399/seasons/x/episodes", "invalid season number"},
      // Ids TMDB's client refuses are the caller's, not TMDB's failure.
      {"/media/manual-scrape/tv/1%2F2/seasons", "invalid tv tmdb id: 1/2"},
      {"/media/manual-scrape/tv/abc/seasons", "invalid tv tmdb id: abc"},
      {"/media/manual-scrape/tv/0/seasons", "invalid tv tmdb id: 0"},
      {"/media/manual-scrape/tv/1%2F2/seasons/1/episodes", "invalid tv tmdb id: 1/2"},
  };
  for (const Read& r : reads) EXPECT_EQ(Get(r.path)->body, Invalid(r.detail)) << r.path;

  // The same id is sent twice and must give one item, unlike the season bindings above, where a
  // repeated media id is an error.
  auto preview = Send("POST", "/media/manual-scrape/parse-preview", R"({"mediaIds":[)" + f + "," + f + "]}");
  ASSERT_EQ(preview->status, 200) << preview->body;
  util::Json items = Body(preview)["items"];
  ASSERT_EQ(items.size(), 1u) << "a repeated id is previewed once";
  EXPECT_EQ(items[0]["mediaId"], film.ID);
  EXPECT_EQ(items[0]["itemType"], "Movie");
  EXPECT_EQ(items[0]["parse"]["type"], "movie");
  // One unknown id refuses the whole preview, even though the other id is valid.
  EXPECT_EQ(Send("POST", "/media/manual-scrape/parse-preview", R"({"mediaIds":[)" + f + ",987654321]}")->body,
            kNotFound);

  // Blanks around the id are tolerated here, so " 550 " is queued while "abc" was refused above.
  auto queued = Send("POST", "/media/manual-scrape/movie", R"({"mediaId":)" + f + R"(,"movieTmdbId":" 550 "})");
  ASSERT_EQ(queued->status, 200) << queued->body;
  EXPECT_EQ(Body(queued)["kind"], "manual_scrape_movie");
  // The encoded blanks are trimmed and the answer gives the id back as 1399. The seasons are
  // checked for being a list, not for what they hold.
  auto seasons = Body(Get("/media/manual-scrape/tv/%201399%20/seasons"));
  EXPECT_EQ(seasons["seriesTmdbId"], "1399");
  EXPECT_TRUE(seasons["items"].is_array());
}

}  // namespace media_api_command_test_cc
}  // namespace
}  // namespace app
