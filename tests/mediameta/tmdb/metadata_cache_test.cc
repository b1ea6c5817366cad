/*
 * Drives the client's load calls over the file cache and reads three traces of them: requests at
 * the fake server, hit and miss events at the call's observer, and files on disk. A key such as
 * tv_details|zh-CN|1399 leads to the file through cachePath and also names the load that
 * concurrent callers share. Tests with threads hold an answer at the fake, wait until the callers
 * have reached a known point and then release it. That order makes the expected events certain
 * instead of a matter of timing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "mediameta/tmdb/tmdb_env.h"
#include "support/full_tmpfs.h"

namespace mediameta::tmdb {
namespace {
namespace metadata_cache_test_cc {

using namespace std::chrono_literals;
using testsupport::TMDBFailure;

// Cache events seen by one call's observer.
struct Events {
  // Guards seen, because one Events can be handed to calls on several threads, as the bypass test
  // does.
  std::mutex mu;
  std::vector<CacheEvent> seen;

  // The observer keeps a pointer to this object, so the Events has to outlive the calls that were
  // given the option.
  MetadataFetchOption Option() {
    return WithCacheObserver([this](const CacheEvent& e) {
      std::lock_guard lock(mu);
      seen.push_back(e);
    });
  }
  // Copies the types under the lock, so the caller can compare them without holding it.
  std::vector<std::string> Types() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const CacheEvent& e : seen) out.push_back(e.Type);
    return out;
  }
};

// A file that cannot be opened reads as empty text, which then fails the comparison in the test.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of the statement, so the whole text is in the file
  // before the next load looks at it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(MetadataCacheTest, EpisodeFileEnvelopeAndHit) {
  TMDBEnv env;
  Events events;
  auto first = env.client.loadTVEpisodeDetails(Request({events.Option()}), 1399, 1, 2);
  ASSERT_TRUE(first.has_value()) << first.error().message();

  // The literal name pins the way a key becomes a file name. If that changed, files already in a
  // cache folder would no longer be found.
  std::string path = env.CacheDir() + "/a8cade60a6878f7169a4c7a21d3f545c7ee8847fece7107e453b2e70560605e3.json";
  EXPECT_EQ(env.client.cache()->cachePath("tv_episode_details|zh-CN|1399|1|2"), path);
  std::string text = ReadText(path);
  // Compares the start of the file alone, which fixes the order of the envelope's fields without
  // repeating the payload.
  EXPECT_TRUE(text.starts_with(R"({"resource":"tv_episode_details","language":"zh-CN","tmdbId":"1399",)"
                               R"("seasonNumber":1,"episodeNumber":2,"payload":)"))
      << text;

  auto second = env.client.loadTVEpisodeDetails(Request({events.Option()}), 1399, 1, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->name, "The Kingsroad");
  // The vote has to survive being written as JSON and read back with no change to the float.
  EXPECT_EQ(second->vote_average, first->vote_average);
  EXPECT_EQ(env.fake.Requests("/tv/1399/season/1/episode/2").size(), 1u);
  // The same observer was given to both calls, so the list holds the events of both.
  ASSERT_EQ(events.Types(), (std::vector<std::string>{"miss", "hit"}));
  const CacheEvent& hit = events.seen[1];
  EXPECT_EQ(hit.Resource, "tv_episode_details");
  EXPECT_EQ(hit.Language, "zh-CN");
  EXPECT_EQ(hit.TMDBID, "1399");
  EXPECT_EQ(hit.SeasonNumber, 1);
  EXPECT_EQ(hit.EpisodeNumber, 2);
}

TEST(MetadataCacheTest, ConcurrentCallsShareOneLoad) {
  TMDBEnv env;
  // Set before the first thread starts, otherwise its load could finish before the second caller
  // arrives.
  env.fake.Hold("/tv/1399");
  Events a, b;
  // Starting values that are errors, so a thread that never stored its answer shows up as a
  // failure.
  util::Result<webapi::TVDetails> ra = util::Fail("unset"), rb = util::Fail("unset");
  std::thread ta([&] { ra = env.client.loadTVDetails(Request({a.Option()}), 1399); });
  // Once the request has arrived, the first thread owns the load. The second can then only join
  // it, which decides who gets the miss event.
  env.fake.WaitForRequests("/tv/1399", 1);
  std::thread tb([&] { rb = env.client.loadTVDetails(Request({b.Option()}), 1399); });
  // Both callers have to be waiting before the release. A late second caller would find the
  // finished file and see a hit instead of no event.
  env.client.cache()->group.Find("tv_details|zh-CN|1399")->AwaitWaiters(2);
  env.fake.Release("/tv/1399");
  ta.join();
  tb.join();

  ASSERT_TRUE(ra.has_value() && rb.has_value());
  EXPECT_EQ(ra->name, "Game of Thrones");
  EXPECT_EQ(rb->name, "Game of Thrones");
  EXPECT_EQ(env.fake.Requests("/tv/1399").size(), 1u);
  EXPECT_EQ(a.Types(), std::vector<std::string>{"miss"});
  // The caller that joined did not look for the file itself, so its observer hears nothing.
  EXPECT_TRUE(b.Types().empty());

  // With the shared load over, a third call reads the file.
  Events c;
  ASSERT_TRUE(env.client.loadTVDetails(Request({c.Option()}), 1399).has_value());
  EXPECT_EQ(c.Types(), std::vector<std::string>{"hit"});
  EXPECT_EQ(env.fake.Requests("/tv/1399").size(), 1u);
}

TEST(MetadataCacheTest, BypassAlwaysRequestsAndNeverWrites) {
  TMDBEnv env;
  Events events;
  std::string path = env.client.cache()->cachePath("person_details|zh-CN|287");
  auto bypass = env.client.loadPersonDetails(Request({WithoutCache(), events.Option()}), 287);
  ASSERT_TRUE(bypass.has_value());
  EXPECT_FALSE(std::filesystem::exists(path));

  // A normal load puts a file in place, so that the calls below have something they could wrongly
  // read or overwrite.
  ASSERT_TRUE(env.client.loadPersonDetails(Request(), 287).has_value());
  std::string stored = ReadText(path);
  // The server now answers differently from the file, which shows where a result came from.
  env.fake.SetJSON("/person/287", R"({"id":287,"name":"Someone Else"})");
  env.fake.Hold("/person/287");
  util::Result<webapi::PersonDetails> r1 = util::Fail("unset"), r2 = util::Fail("unset");
  std::thread t1([&] { r1 = env.client.loadPersonDetails(Request({WithoutCache(), events.Option()}), 287); });
  std::thread t2([&] { r2 = env.client.loadPersonDetails(Request({WithoutCache(), events.Option()}), 287); });
  // Two requests were made above, so 4 means both threads sent their own. If bypassing calls
  // shared a load, the count would stop at 3.
  env.fake.WaitForRequests("/person/287", 4);
  env.fake.Release("/person/287");
  t1.join();
  t2.join();
  ASSERT_TRUE(r1.has_value() && r2.has_value());
  EXPECT_EQ(r1->name, "Someone Else");
  // The file still has the old text although newer answers have arrived.
  EXPECT_EQ(ReadText(path), stored);
  // A bypassing call reports neither hit nor miss, as the cache was not consulted.
  EXPECT_TRUE(events.Types().empty());
}

TEST(MetadataCacheTest, InvalidFilesAreRemovedAndFetchedAgain) {
  // Well formed, but stored below under the path of the zh-CN key. The envelope has to agree with
  // the key, or a wrong record would be served.
  std::string envelope_other_language =
      R"({"resource":"movie_details","language":"en-US","tmdbId":"550","payload":{"id":550,"title":"Old"}})";
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"broken json", "{not json"},
      {"other language", envelope_other_language},
      {"other resource", R"({"resource":"tv_details","language":"zh-CN","tmdbId":"550","payload":{}})"},
      {"extra season",
       R"({"resource":"movie_details","language":"zh-CN","tmdbId":"550","seasonNumber":1,"payload":{}})"},
      {"payload does not decode",
       R"({"resource":"movie_details","language":"zh-CN","tmdbId":"550","payload":{"id":"x"}})"},
      {"no payload", R"({"resource":"movie_details","language":"zh-CN","tmdbId":"550"})"},
      {"not an object", "[1,2]"},
  };
  for (const Case& c : cases) {
    TMDBEnv env;
    std::string path = env.client.cache()->cachePath("movie_details|zh-CN|550");
    // Placed before the load, at the path the load will look up.
    WriteText(path, c.content);
    auto movie = env.client.loadMovieDetails(Request(), 550);
    ASSERT_TRUE(movie.has_value()) << c.name;
    EXPECT_EQ(movie->title, "Fight Club") << c.name;
    EXPECT_EQ(env.fake.Requests("/movie/550").size(), 1u) << c.name;
    // The rejected file has been replaced by the fetched record, so the next call would find a
    // good one.
    EXPECT_TRUE(
        ReadText(path).starts_with(R"({"resource":"movie_details","language":"zh-CN","tmdbId":"550","payload":{)"))
        << c.name;
  }
}

TEST(MetadataCacheTest, NullPayloadIsAHitWithAnEmptyRecord) {
  TMDBEnv env;
  // An explicit null decodes to an empty record and counts as a hit, unlike a missing payload,
  // which is rejected. The unknown field "extra" is ignored.
  WriteText(env.client.cache()->cachePath("movie_details|zh-CN|550"),
            R"({"resource":"movie_details","language":"zh-CN","tmdbId":"550","payload":null,"extra":1})");
  Events events;
  auto movie = env.client.loadMovieDetails(Request({events.Option()}), 550);
  ASSERT_TRUE(movie.has_value());
  EXPECT_EQ(movie->id, 0);
  EXPECT_EQ(events.Types(), std::vector<std::string>{"hit"});
  EXPECT_TRUE(env.fake.Requests().empty());
}

TEST(MetadataCacheTest, UnreadableFileFailsWithoutRequest) {
  TMDBEnv env;
  // A folder in the file's place makes reading fail with something other than a missing file. That
  // error is returned to the caller and no request is made in its stead.
  std::filesystem::create_directories(env.client.cache()->cachePath("movie_details|zh-CN|550"));
  auto movie = env.client.loadMovieDetails(Request(), 550);
  ASSERT_FALSE(movie.has_value());
  EXPECT_NE(movie.error().message().find("Is a directory"), std::string::npos) << movie.error().message();
  EXPECT_TRUE(env.fake.Requests().empty());
}

TEST(MetadataCacheTest, FailedLoadWritesNothing) {
  TMDBEnv env;
  env.fake.SetFailure("/tv/1399/credits", TMDBFailure::kNotFound);
  Events events;
  auto credits = env.client.loadTVCredits(Request({events.Option()}), 1399);
  ASSERT_FALSE(credits.has_value());
  EXPECT_TRUE(credits.error().message().starts_with("tmdb tv get credits failed: code: 34 | success: false"));
  // The miss is reported before the load, so it appears even though the load then fails.
  EXPECT_EQ(events.Types(), std::vector<std::string>{"miss"});
  EXPECT_FALSE(std::filesystem::exists(env.client.cache()->cachePath("tv_credits|zh-CN|1399")));
}

TEST(MetadataCacheTest, CancelledWaitLeavesTheLoadRunning) {
  TMDBEnv env;
  env.fake.Hold("/movie/550/credits");
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  // Cancels from another thread because this one is blocked in the load. Waiting for the request
  // first makes sure that the load is under way when the cancel comes.
  std::thread canceller([&, cancel = cancel] {
    env.fake.WaitForRequests("/movie/550/credits", 1);
    cancel();
  });
  auto cut = env.client.loadMovieCredits(newFetchRequest(ctx, {}), 550);
  canceller.join();
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().Is(util::kErrCanceled));

  // The request outlived its cancelled caller and is still held here; releasing it lets the load
  // finish and write its file.
  env.fake.Release("/movie/550/credits");
  auto after = env.client.loadMovieCredits(Request(), 550);  // joins the load or reads its file
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->cast.size(), 2u);
  // One request for both callers: the cancel ended the wait and not the load.
  EXPECT_EQ(env.fake.Requests("/movie/550/credits").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(env.client.cache()->cachePath("movie_credits|zh-CN|550")));

  // The file exists by now, but a cancelled context still fails before a cached answer is given.
  auto done = env.client.loadMovieCredits(newFetchRequest(ctx, {}), 550);
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(done.error().Is(util::kErrCanceled));
}

// Which parts enter a key differs by resource. Film details are kept per language, alternative
// titles are shared by all languages, and searches add the query and the page.
TEST(MetadataCacheTest, KeysByLanguageQueryAndPage) {
  TMDBEnv env;
  ASSERT_TRUE(env.client.loadMovieDetails(Request(), 550).has_value());
  ASSERT_TRUE(env.client.loadMovieDetails(Request({WithLanguage("en-US")}), 550).has_value());
  ASSERT_TRUE(env.client.loadMovieAlternativeTitles(Request(), 550).has_value());
  ASSERT_TRUE(env.client.loadMovieAlternativeTitles(Request({WithLanguage("en-US")}), 550).has_value());
  ASSERT_TRUE(env.client.loadTVEpisodeCredits(Request(), 1399, 1, 2).has_value());
  ASSERT_TRUE(env.client.loadTVEpisodeCredits(Request({WithLanguage("en-US")}), 1399, 1, 2).has_value());
  // The fake picks its answer by the page in the request, so the two loads get different payloads.
  env.fake.SetJSON("/search/tv", testsupport::FakeSearchPage("tv", 1, 20, 3, 1), {.page = 1});
  env.fake.SetJSON("/search/tv", testsupport::FakeSearchPage("tv", 2, 20, 3, 21), {.page = 2});
  ASSERT_TRUE(env.client.loadSearchTV(Request(), "Foo", 0, 1).has_value());
  ASSERT_TRUE(env.client.loadSearchTV(Request(), "Foo", 0, 2).has_value());

  EXPECT_EQ(env.fake.Requests("/movie/550").size(), 2u);
  EXPECT_EQ(env.fake.Requests("/movie/550/alternative_titles").size(), 1u);
  auto episode_credits = env.fake.Requests("/tv/1399/season/1/episode/2/credits");
  ASSERT_EQ(episode_credits.size(), 2u);
  // Episode credits are stored per language although the request names none, hence two requests
  // that look alike.
  for (const auto& r : episode_credits) EXPECT_FALSE(r.query.contains("language"));
  EXPECT_TRUE(env.fake.Requests("/movie/550/alternative_titles")[0].query.size() == 1);

  auto cache = env.client.cache();
  for (const char* key : {"movie_details|zh-CN|550", "movie_details|en-US|550", "movie_alternative_titles|550",
                          "tv_episode_credits|zh-CN|1399|1|2", "tv_episode_credits|en-US|1399|1|2"}) {
    EXPECT_TRUE(std::filesystem::exists(cache->cachePath(key))) << key;
  }
  std::string page1 = ReadText(cache->cachePath("search_tv|zh-CN|Foo|0|1"));
  std::string page2 = ReadText(cache->cachePath("search_tv|zh-CN|Foo|0|2"));
  // The envelope does not record the page, so the number at the start of the payload tells the two
  // files apart.
  std::string envelope = R"({"resource":"search_tv","language":"zh-CN","query":"Foo","payload":{"page":)";
  EXPECT_TRUE(page1.starts_with(envelope + "1")) << page1;
  EXPECT_TRUE(page2.starts_with(envelope + "2")) << page2;
}

// A failed write costs a repeated request and nothing more: the caller still gets the answer. The
// write is then called directly, because the load does not pass its error on.
TEST(MetadataCacheTest, UnwritableCacheStillAnswersAndLeavesNoFile) {
  testsupport::FullTmpfs full;
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string folder;  // ZEQ_MOVIE_TMDB_CACHE_DIR
    std::string error;   // part of the write's error
  };
  // The folder is an existing file here, so creating the cache folder below it cannot succeed.
  std::vector<Case> cases = {
      {"file in the folder's place", dir.Write("blocker", "a file where the cache folder would be"), "create "},
  };
  // The full disk needs a mount, which may not be possible where the test runs; the row is left
  // out in that case.
  if (full.mounted()) cases.push_back({"full disk", full.path(), "No space left on device"});
  for (const Case& c : cases) {
    testsupport::FakeTMDB fake;
    // Set before the client is made, so that its cache is built on the broken folder.
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", c.folder.c_str(), 1);
    auto client = NewClientWithConfig(testsupport::FakeTMDB::kAPIKey, "zh-CN", fake.BaseURL(), 5s);
    ASSERT_TRUE(client.has_value());
    Events events;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(client->loadPersonDetails(Request({events.Option()}), 287).has_value()) << c.name;
    }
    // With nothing stored, the second load misses again and sends its own request.
    EXPECT_EQ(fake.Requests("/person/287").size(), 2u) << c.name;
    EXPECT_EQ(events.Types(), (std::vector<std::string>{"miss", "miss"})) << c.name;
    auto written = client->cache()->write("k", CacheEvent{.Resource = "person_details"}, webapi::PersonDetails{});
    ASSERT_FALSE(written) << c.name;
    EXPECT_NE(written.error().message().find(c.error), std::string::npos) << written.error().message();
  }
  // A write that ran out of space has to clean up its partial file. Without the mount, two empty
  // lists are compared.
  EXPECT_EQ(full.mounted() ? full.Files() : std::vector<std::string>{}, std::vector<std::string>{})
      << "no temporary file is left";
}

TEST(MetadataCacheTest, WriteFailureWarningsArePaced) {
  using std::chrono::seconds;
  // Starts an hour after the clock's zero point, so the first failure does not fall on a default
  // time value.
  const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  struct Case {
    seconds at;                   // since the first failure
    std::optional<int64_t> want;  // failures the warning reports, none when no warning is due
  };
  // A warning opens a window of 60 seconds in which failures are counted in silence. At 60 the
  // count is 3, for the failures at 1, 59 and 60. At 600 it is 2, for those at 61 and 600.
  const Case cases[] = {
      {seconds(0), 1},  {seconds(1), std::nullopt},  {seconds(59), std::nullopt},
      {seconds(60), 3}, {seconds(61), std::nullopt}, {seconds(600), 2},
  };
  auto now = start;
  // The clock reads now by reference, so the loop moves time by assigning to it.
  writeFailurePacer pacer([&] { return now; });
  for (const Case& c : cases) {
    now = start + c.at;
    EXPECT_EQ(pacer.Count(), c.want) << c.at.count();
  }
}

TEST(MetadataCacheTest, ClearCacheStartsOver) {
  TMDBEnv env;
  ASSERT_TRUE(env.client.loadTVTranslations(Request(), 1399).has_value());
  env.client.ClearCache();
  // Clearing removes the folder itself, so the next load has to create it again before it can
  // store anything.
  EXPECT_FALSE(std::filesystem::exists(env.CacheDir()));
  ASSERT_TRUE(env.client.loadTVTranslations(Request(), 1399).has_value());
  EXPECT_EQ(env.fake.Requests("/tv/1399/translations").size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(env.client.cache()->cachePath("tv_translations|1399")));
}

TEST(MetadataCacheTest, CacheFolderFromTheEnvironment) {
  testsupport::TempDir dir;
  // Outer spaces and the trailing slash are removed before tmdb-metadata is appended.
  setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", ("  " + dir.path() + "/sub/ ").c_str(), 1);
  EXPECT_EQ(newMetadataCache()->rootDir, dir.path() + "/sub/tmdb-metadata");
  // Making the cache also creates its folder, missing parents included.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/sub/tmdb-metadata"));
  setenv("ZEQ_MOVIE_STORAGE_CACHE_DIR", dir.path().c_str(), 1);
  // A blank value counts as unset, and the general storage folder is used instead.
  setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", " ", 1);
  EXPECT_EQ(newMetadataCache()->rootDir, dir.path() + "/tmdb-metadata");
  unsetenv("ZEQ_MOVIE_STORAGE_CACHE_DIR");
}

}  // namespace metadata_cache_test_cc
}  // namespace
}  // namespace mediameta::tmdb
