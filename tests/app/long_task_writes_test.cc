#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/media_command_fixture.h"
#include "support/eventually.h"

namespace app {
namespace {
namespace long_task_writes_test_cc {

using Clock = std::chrono::steady_clock;
using testing::MediaCommandE2E;

// Language refreshes and manual matches against a TMDB that answers slowly:
// what the user does meanwhile stands, and nothing the user does waits on
// TMDB.
class LongTaskWritesE2E : public MediaCommandE2E {
 protected:
  void SetUp() override {
    MediaCommandE2E::SetUp();
    // The first episode, which the fixtures lack.
    tmdb_->SetJSON("/tv/1399/season/1/episode/1",
                   R"({"air_date":"2011-04-17","episode_number":1,"name":"Winter Is Coming","id":63056,)"
                   R"("season_number":1,"runtime":62,"crew":[],"guest_stars":[]})");
    tmdb_->SetJSON("/tv/1399/season/1/episode/1/credits", R"({"id":63056,"cast":[],"crew":[]})");
  }
  void TearDown() override { tmdb_->SetDefaultDelay(std::chrono::milliseconds(0)); }

  // The film that the tests match by hand, answered at once.
  static void AnswerTheMatrixAtOnce() {
    tmdb_->SetJSON("/movie/603", R"({"id":603,"title":"The Matrix","release_date":"1999-03-30"})");
    tmdb_->SetJSON("/movie/603/credits", R"({"id":603,"cast":[],"crew":[]})");
    tmdb_->SetJSON("/movie/603/translations", R"({"id":603,"translations":[]})");
    tmdb_->SetJSON("/movie/603/alternative_titles", R"({"id":603,"titles":[]})");
    for (const char* path :
         {"/movie/603", "/movie/603/credits", "/movie/603/translations", "/movie/603/alternative_titles"}) {
      tmdb_->SetDelay(path, std::chrono::milliseconds(0));
    }
  }
  // Asks for the user's language to become en-US, which starts a language
  // refresh of the user's one library; the text that ends its log.
  std::string ChangeLanguage() {
    const uint64_t library = Body(Get("/medialib"))[0]["id"].get<uint64_t>();
    tmdb_->ClearRequests();
    auto changed = Send("PATCH", "/settings", R"({"tmdbLanguage":"en-US"})");
    EXPECT_EQ(changed->status, 200) << changed->body;
    return fmt::format("任务类型: metadata_language_refresh\n媒体库ID: {}\n更新媒体数", library);
  }
  // The requests of the path in en-US, the refresh's language, since the
  // language changed.
  static size_t EnglishRequests(const std::string& path) {
    auto requests = tmdb_->Requests(path);
    return std::ranges::count_if(requests, [](const testsupport::TMDBRequest& r) {
      auto language = r.query.find("language");
      return language != r.query.end() && language->second == "en-US";
    });
  }
  // How long one request took to be answered, and its status.
  template <typename F>
  std::pair<std::chrono::milliseconds, int> Timed(F&& send) {
    const auto started = Clock::now();
    auto answer = send();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_TRUE(answer);
    return {took, answer ? answer->status : 0};
  }
};

// With TMDB at 3 s a request, the refresh runs for tens of seconds. A
// restore of a trashed episode, an unmatch of a film and a match by hand of
// an episode, made one request in, stand after it: the refresh writes only
// the texts it fetched, and leaves a row whose match changed to that change.
TEST_F(LongTaskWritesE2E, WhatTheUserDoesDuringALanguageRefreshStands) {
  PlaceVideo("/Lib/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo("/Lib/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  PlaceVideo("/Lib/Game of Thrones/Game.of.Thrones.S01E02.mkv");
  ScanLibrary("/Lib", 2);
  const uint64_t film = LiveID("item_type = 'Movie'");
  const uint64_t restored = LiveID("item_type = 'Episode' AND episode_number = 1");
  const uint64_t matched = LiveID("item_type = 'Episode' AND episode_number = 2");
  ASSERT_EQ(Send("POST", "/media/batch/delete", fmt::format(R"({{"ids":[{}]}})", restored))->status, 200);
  AnswerTheMatrixAtOnce();

  tmdb_->SetDefaultDelay(std::chrono::seconds(3));
  const std::string refreshed = ChangeLanguage();
  ASSERT_TRUE(testsupport::Eventually([] { return EnglishRequests("/movie/550") > 0; }, std::chrono::seconds(30)))
      << service_->Output();
  EXPECT_EQ(Send("POST", "/media/batch/restore", fmt::format(R"({{"ids":[{}]}})", restored))->status, 200);
  EXPECT_EQ(Send("DELETE", fmt::format("/media/{}/match", film))->status, 200);
  auto match =
      Send("POST", "/media/manual-scrape/movie", fmt::format(R"({{"mediaId":{},"movieTmdbId":"603"}})", matched));
  ASSERT_EQ(match->status, 200) << match->body;
  ASSERT_TRUE(service_->WaitOutput(fmt::format("媒体ID列表: [{}]\n执行耗时", matched), std::chrono::seconds(30)))
      << service_->Output();
  ASSERT_EQ(Count(fmt::format("id = {} AND tmdb_id = '603'", matched)), 1) << "the match by hand is written";

  ASSERT_TRUE(service_->WaitOutput(refreshed, std::chrono::minutes(3))) << service_->Output();
  EXPECT_EQ(Count(fmt::format("id = {} AND deleted_at IS NULL", restored)), 1) << "the restore stands";
  EXPECT_EQ(Count(fmt::format("id = {} AND item_type = 'Video' AND tmdb_id = ''", film)), 1) << "the unmatch stands";
  EXPECT_EQ(Count(fmt::format("id = {} AND item_type = 'Movie' AND tmdb_id = '603' AND manual_match", matched)), 1)
      << "the match by hand stands";
  EXPECT_GT(EnglishRequests("/tv/1399/season/1/episode/1"), 0u) << "the restored episode was refreshed";
}

// With TMDB at 5 s, a refresh that has fetched one film of its batch and
// waits on the next holds no lock: a trash of the first answers at once, and
// the refresh's write leaves it in the trash.
TEST_F(LongTaskWritesE2E, ATrashDuringALanguageRefreshIsAnsweredAtOnce) {
  PlaceVideo("/Films/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo("/Films/Fight.Club.1999.2160p.mkv", "extended.mkv");
  ASSERT_EQ(Send("POST", "/medialib", R"({"path":"/Films"})")->status, 200);
  ASSERT_TRUE(testsupport::Eventually([&] {
    util::Json now = Body(Get("/medialib"));
    return now.size() == 1 && now[0]["status"] == "Idle" && Count("item_type = 'Movie' AND tmdb_id = '550'") == 2;
  })) << service_->Output();
  const auto first =
      (*pool_)->Exec("SELECT min(id) FROM media_items WHERE user_id = $1 AND item_type = 'Movie'", {user_});
  ASSERT_TRUE(first);
  const uint64_t trashed = (*first)[0][0].as<uint64_t>();

  tmdb_->SetDefaultDelay(std::chrono::seconds(5));
  const std::string refreshed = ChangeLanguage();
  // The second film's fetch has begun: the first is fetched.
  ASSERT_TRUE(testsupport::Eventually([] { return EnglishRequests("/movie/550") >= 2; }, std::chrono::minutes(1)))
      << service_->Output();
  auto [took, status] =
      Timed([&] { return Send("POST", "/media/batch/delete", fmt::format(R"({{"ids":[{}]}})", trashed)); });
  EXPECT_EQ(status, 200);
  EXPECT_LT(took, std::chrono::seconds(1));

  ASSERT_TRUE(service_->WaitOutput(refreshed, std::chrono::minutes(3))) << service_->Output();
  EXPECT_EQ(Count(fmt::format("id = {} AND deleted_at IS NOT NULL", trashed)), 1) << "the trash stands";
}

// With TMDB at 5 s, a manual match of a season fetches the series and the
// season before it takes their locks: restores and trashes of another
// episode of the series answer at once all through it, and the match is
// written.
TEST_F(LongTaskWritesE2E, ARestoreDuringAManualSeasonMatchIsAnsweredAtOnce) {
  PlaceVideo("/Series/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  PlaceVideo("/Series/Game of Thrones/Game.of.Thrones.S01E02.mkv");
  ScanLibrary("/Series", 2);
  const uint64_t restored = LiveID("item_type = 'Episode' AND episode_number = 1");
  const uint64_t matched = LiveID("item_type = 'Episode' AND episode_number = 2");
  const std::string ids = fmt::format(R"({{"ids":[{}]}})", restored);
  ASSERT_EQ(Send("POST", "/media/batch/delete", ids)->status, 200);

  tmdb_->SetDefaultDelay(std::chrono::seconds(5));
  auto match =
      Send("POST", "/media/manual-scrape/tv-season",
           fmt::format(R"({{"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{{"mediaId":{},"episodeNumber":1}}]}})",
                       matched));
  ASSERT_EQ(match->status, 200) << match->body;
  const std::string done = fmt::format("媒体ID列表: [{}]\n执行耗时", matched);
  std::chrono::milliseconds slowest{0};
  int restores = 0;
  const auto deadline = Clock::now() + std::chrono::minutes(3);
  while (service_->Output().find(done) == std::string::npos && Clock::now() < deadline) {
    for (const char* route : {"/media/batch/restore", "/media/batch/delete"}) {
      auto [took, status] = Timed([&] { return Send("POST", route, ids); });
      ASSERT_EQ(status, 200) << route;
      slowest = std::max(slowest, took);
    }
    ++restores;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  tmdb_->SetDefaultDelay(std::chrono::milliseconds(0));
  ASSERT_NE(service_->Output().find(done), std::string::npos) << service_->Output();
  EXPECT_GE(restores, 10) << "the match ended too soon to show anything";
  EXPECT_LT(slowest, std::chrono::seconds(1));
  EXPECT_EQ(Count(fmt::format("id = {} AND item_type = 'Episode' AND episode_number = 1 AND manual_match", matched)), 1)
      << "the match is written\n"
      << service_->Output();
  EXPECT_EQ(Count("item_type = 'Series' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(Count("item_type = 'Season' AND deleted_at IS NULL"), 1);
}

// Two episodes renamed on disk into another episode, and a scan that asks
// TMDB for the new one: a match by hand of the first and an unmatch of the
// second, made while it waits, stand when the scan's moves land; each row
// only takes its file's new path. (Both became the scan's episode again.)
TEST_F(LongTaskWritesE2E, WhatTheUserDoesWhileAScanMatchesAMovedFileStands) {
  tmdb_->SetJSON("/tv/1399/season/1/episode/3",
                 R"({"air_date":"2011-05-01","episode_number":3,"name":"Lord Snow","id":63058,)"
                 R"("season_number":1,"runtime":58,"crew":[],"guest_stars":[]})");
  tmdb_->SetJSON("/tv/1399/season/1/episode/3/credits", R"({"id":63058,"cast":[],"crew":[]})");
  AnswerTheMatrixAtOnce();
  const std::string matched_old = PlaceVideo("/Moves/A/Game.of.Thrones.S01E01.mkv");
  const std::string unmatched_old = PlaceVideo("/Moves/B/Game.of.Thrones.S01E01.mkv");
  ScanLibrary("/Moves", 2);
  const uint64_t matched = LiveID("path LIKE '/Moves/A/%'");
  const uint64_t unmatched = LiveID("path LIKE '/Moves/B/%'");
  for (const std::string& old : {matched_old, unmatched_old}) {
    std::filesystem::rename(old, old.substr(0, old.rfind('/')) + "/Game.of.Thrones.S01E03.mkv");
  }

  tmdb_->ClearRequests();
  tmdb_->Hold("/tv/1399/season/1/episode/3");
  ASSERT_EQ(Send("POST", "/medialib/scan")->status, 200);
  ASSERT_TRUE(testsupport::Eventually([] { return !tmdb_->Requests("/tv/1399/season/1/episode/3").empty(); },
                                      std::chrono::seconds(30)))
      << service_->Output();
  auto match =
      Send("POST", "/media/manual-scrape/movie", fmt::format(R"({{"mediaId":{},"movieTmdbId":"603"}})", matched));
  ASSERT_EQ(match->status, 200) << match->body;
  ASSERT_TRUE(service_->WaitOutput(fmt::format("媒体ID列表: [{}]\n执行耗时", matched), std::chrono::seconds(30)))
      << service_->Output();
  EXPECT_EQ(Send("DELETE", fmt::format("/media/{}/match", unmatched))->status, 200);
  tmdb_->Release("/tv/1399/season/1/episode/3");

  ASSERT_TRUE(testsupport::Eventually([&] {
    return Count("path LIKE '/Moves/%/Game.of.Thrones.S01E03.mkv'") == 2 &&
           Body(Get("/medialib"))[0]["status"] == "Idle";
  })) << service_->Output();
  EXPECT_EQ(Count(fmt::format("id = {} AND item_type = 'Movie' AND tmdb_id = '603' AND manual_match AND path = "
                              "'/Moves/A/Game.of.Thrones.S01E03.mkv'",
                              matched)),
            1)
      << "the match by hand stands";
  EXPECT_EQ(Count(fmt::format("id = {} AND item_type = 'Video' AND tmdb_id = '' AND path = "
                              "'/Moves/B/Game.of.Thrones.S01E03.mkv'",
                              unmatched)),
            1)
      << "the unmatch stands";
}

// A refresh cut short by kill -9 is resumed when the service starts again,
// before any request of the user, and ends with every row in the new
// language. (It was lost: the rows stayed as the kill left them, the library
// said Idle, and the settings the new language.)
TEST_F(LongTaskWritesE2E, ARefreshCutShortByAKillIsResumedAtStart) {
  PlaceVideo("/Cut/Fight Club (1999).mkv", "feature.mkv");
  PlaceVideo("/Cut/Fight.Club.1999.2160p.mkv", "extended.mkv");
  ASSERT_EQ(Send("POST", "/medialib", R"({"path":"/Cut"})")->status, 200);
  ASSERT_TRUE(testsupport::Eventually([&] {
    util::Json now = Body(Get("/medialib"));
    return now.size() == 1 && now[0]["status"] == "Idle" && Count("item_type = 'Movie' AND tmdb_id = '550'") == 2;
  })) << service_->Output();
  tmdb_->SetJSON("/movie/550", R"({"id":550,"title":"Fight Club EN","release_date":"1999-10-15"})",
                 {.language = "en-US"});

  tmdb_->Hold("/movie/550");
  const std::string refreshed = ChangeLanguage();
  ASSERT_TRUE(testsupport::Eventually([] { return EnglishRequests("/movie/550") > 0; }, std::chrono::seconds(30)))
      << service_->Output();
  ASSERT_EQ(kill(service_->pid(), SIGKILL), 0);
  ASSERT_TRUE(service_->WaitExit(std::chrono::seconds(10)));
  tmdb_->Release("/movie/550");
  ASSERT_EQ(Count("title = 'Fight Club EN'"), 0) << "the kill came before the refresh wrote";

  delete service_;
  service_ = new testing::ServiceProcess(ServiceEnv());
  ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  // Only the database is asked: a request of the user would start the
  // user's libraries too.
  EXPECT_TRUE(testsupport::Eventually([&] { return Count("item_type = 'Movie' AND title = 'Fight Club EN'") == 2; },
                                      std::chrono::minutes(1)))
      << service_->Output();
  ASSERT_TRUE(service_->WaitOutput(refreshed, std::chrono::minutes(1))) << service_->Output();
  EXPECT_TRUE(testsupport::Eventually([&] {
    auto now = (*pool_)->Exec(
        "SELECT count(*) FROM media_libraries WHERE user_id = $1 AND status = 'Idle' AND "
        "language_refresh_requested_at IS NULL",
        {user_});
    return now && (*now)[0][0].as<int>() == 1;
  })) << "the library is Idle with its refresh ended";
}

// With TMDB at 3 s, a trash of the series while the refresh fetches its
// episode stands with its family: the refresh writes the fetched texts into
// the trash and makes no live series or season beside the trashed ones, so
// that emptying the trash leaves nothing of the show.
TEST_F(LongTaskWritesE2E, ASeriesTrashedDuringALanguageRefreshStaysInTheTrashWhole) {
  PlaceVideo("/Lib/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  ScanLibrary("/Lib", 1);
  const uint64_t series = LiveID("item_type = 'Series'");
  ASSERT_NE(series, 0u) << service_->Output();

  tmdb_->SetDefaultDelay(std::chrono::seconds(3));
  const std::string refreshed = ChangeLanguage();
  ASSERT_TRUE(testsupport::Eventually([] { return EnglishRequests("/tv/1399/season/1/episode/1") > 0; },
                                      std::chrono::seconds(30)))
      << service_->Output();
  EXPECT_EQ(Send("POST", "/media/batch/delete", fmt::format(R"({{"ids":[{}]}})", series))->body, R"({"count":3})");
  ASSERT_TRUE(service_->WaitOutput(refreshed, std::chrono::minutes(3))) << service_->Output();
  EXPECT_EQ(Count("item_type IN ('Series', 'Season') AND deleted_at IS NULL"), 0);
  EXPECT_EQ(Count("item_type IN ('Series', 'Season')"), 2);

  ASSERT_EQ(Send("DELETE", "/media/trash")->status, 200);
  EXPECT_EQ(Count("TRUE"), 0);
  EXPECT_EQ(Body(Get("/media?category=tv"))["items"].size(), 0u);
}

// A language refresh while a show's folder is away rewrites its held series
// and season and keeps their hold: no second series is made, none is listed
// empty meanwhile, and the show comes back listed once.
TEST_F(LongTaskWritesE2E, ALanguageRefreshWhileAShowIsAwayMakesNoSecondSeries) {
  PlaceVideo("/Lib/Fight Club (1999).mkv", "feature.mkv");  // the library still lists a file
  const std::string show = PlaceVideo("/Lib/Game of Thrones/Game.of.Thrones.S01E01.mkv");
  PlaceVideo("/Lib/Game of Thrones/Game.of.Thrones.S01E02.mkv");
  ScanLibrary("/Lib", 2);
  const std::filesystem::path folder = std::filesystem::path(show).parent_path();
  const std::string aside = (folder.parent_path().parent_path() / "Away").string();
  std::filesystem::rename(folder, aside);
  ASSERT_EQ(Send("POST", "/medialib/scan")->status, 200);
  ASSERT_TRUE(testsupport::Eventually([&] {
    return Body(Get("/medialib"))[0]["status"] == "Idle" && Count("item_type = 'Episode' AND gone_at IS NOT NULL") == 2;
  })) << Get("/medialib")->body;
  const auto listed_shows = [&] {
    const util::Json listed = Body(Get("/media?category=tv"));
    size_t n = 0;
    for (const util::Json& item : listed["items"]) n += item["itemType"] == "Series";
    return n;
  };
  EXPECT_EQ(listed_shows(), 0u);

  ASSERT_TRUE(service_->WaitOutput(ChangeLanguage(), std::chrono::minutes(1))) << service_->Output();
  EXPECT_EQ(Count("item_type = 'Series'"), 1);
  EXPECT_EQ(Count("item_type = 'Season'"), 1);
  EXPECT_EQ(Count("item_type IN ('Series', 'Season') AND gone_at IS NOT NULL"), 2);
  EXPECT_EQ(listed_shows(), 0u) << "no empty series is listed";

  std::filesystem::rename(aside, folder);
  ASSERT_EQ(Send("POST", "/medialib/scan")->status, 200);
  ASSERT_TRUE(testsupport::Eventually([&] {
    return Body(Get("/medialib"))[0]["status"] == "Idle" && Count("item_type = 'Episode' AND gone_at IS NULL") == 2;
  })) << service_->Output();
  EXPECT_EQ(listed_shows(), 1u);
  EXPECT_EQ(Count("item_type = 'Series'"), 1);
}

}  // namespace long_task_writes_test_cc
}  // namespace
}  // namespace app
