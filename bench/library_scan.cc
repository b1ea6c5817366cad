// Times the library scanner as the service runs it: the real catalogue
// operator, ffprobe, PostgreSQL and a fake TMDB answering for every file,
// each answer after --tmdb-delay-ms as a distant TMDB would. Makes --films
// tiny films, --episodes tiny episodes with release-style names and --clips
// plain clips below <dir>/home, runs a first pass and an unchanged pass over
// them, then an unchanged pass over --catalogued empty ".mkv" files that the
// catalogue already holds. Prints one "key: value" line per figure; the
// video paths go to <dir>/videos.txt for the sequential ffprobe of bench/scan.
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "db/pool.h"
#include "media/command/operator.h"
#include "media/store/migration_fixups.h"
#include "medialib/domain/media_library.h"
#include "medialib/operator_catalogue.h"
#include "medialib/scan/build_ahead.h"
#include "medialib/scan/media_library_scanner.h"
#include "mediameta/provider.h"
#include "mediaprobe/ffprobe/prober.h"
#include "mediaprobe/provider.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/test_videos.h"
#include "util/config.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Title indexes this table by remainder and quotient, so a change in its length changes every
// title, and with it every film and series path.
const char* const kWords[] = {"Silent", "Harbor", "Crimson", "Winter", "Echo",   "Iron",  "Garden", "Northern",
                              "Lights", "Broken", "Glass",   "River",  "Summer", "Ghost", "Empire", "Falcon",
                              "Paper",  "Moon",   "Hidden",  "Valley", "Last",   "Train", "Golden", "Shadow"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// A distinct two- or three-word title for each index.
std::string Title(int i) {
  // The remainder picks the first word and the quotient, shifted by 7, the second. Index 0 gives
  // "Silent Northern" and index 24 gives "Silent Lights", so word pairs repeat only after 24 x 24
  // = 576 indexes.
  std::string title = fmt::format("{} {}", kWords[i % kWordCount], kWords[(i / kWordCount + 7) % kWordCount]);
  // From index 288 on a third word follows: index 288 gives "Silent Valley River".
  if (i >= kWordCount * kWordCount / 2) title += fmt::format(" {}", kWords[(i / 3 + 11) % kWordCount]);
  return title;
}

// Takes the title by value, so the caller's string keeps its blanks for the folder name and the
// search answer.
std::string Dotted(std::string title) {
  for (char& c : title) {
    if (c == ' ') c = '.';
  }
  return title;
}

// Reads the file anew on each call, so callers can overwrite fields of the result without changing
// what the next caller gets.
util::Json Fixture(const std::string& name) {
  std::ifstream in(std::string(ZEQ_SOURCE_DIR) + "/tests/support/tmdb_fixtures/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return util::Json::parse(text.str());
}

// A page with a single result leaves the lookup one candidate to choose from.
std::string SearchPage(const util::Json& hit) {
  return util::Json{{"page", 1}, {"results", {hit}}, {"total_pages", 1}, {"total_results", 1}}.dump();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The file gives these values in kB. For "VmRSS" the text after the colon is read by stoll, which
// skips the leading blanks and stops before the unit. A missing key gives 0.
int64_t StatusKB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return 0;
}

// Holds what the passes share. MakeVideos needs only the directory and the fake TMDB, but
// MakeCatalogued writes through the store and the scanners take the catalogue, so main fills pool,
// store and catalogue in that order first. The pointers are declared after the fake TMDB and are
// therefore released before it.
struct Bench {
  std::string dir;
  std::string user = "bench";
  testsupport::FakeTMDB tmdb;
  std::shared_ptr<db::Pool> pool;
  std::shared_ptr<media::store::Store> store;
  std::shared_ptr<medialib::OperatorCatalogue> catalogue;

  // Library paths such as "/Library" are relative to this folder. It must stay in step with
  // ZEQ_MOVIE_HOME_ROOT, which main sets to the "home" folder above it.
  std::string Home() const { return dir + "/home/" + user; }

  // Registers everything a lookup of one film can ask for, under one id: film 5 has id 100005 in
  // its search hit, its details and its three further parts. Series ids start at 200000, so the
  // two ranges stay apart below 100000 films.
  void AnswerFilm(int i, const std::string& title, int year) {
    const int id = 100000 + i;
    // The element is copied out of the temporary document before that document is destroyed at the
    // end of the statement.
    util::Json hit = Fixture("search_movie.json")["results"][0];
    hit["id"] = id;
    hit["title"] = hit["original_title"] = title;
    hit["release_date"] = fmt::format("{}-06-01", year);
    // All films share the search path, so the query is what selects the hit. The title must
    // therefore equal the one in the file name once its dots are read as blanks.
    tmdb.SetJSON("/search/movie", SearchPage(hit), {.query = title});
    util::Json movie = Fixture("movie_550.json");
    movie["id"] = id;
    movie["title"] = movie["original_title"] = title;
    movie["release_date"] = hit["release_date"];
    tmdb.SetJSON(fmt::format("/movie/{}", id), movie.dump());
    for (const char* part : {"credits", "translations", "alternative_titles"}) {
      util::Json body = Fixture(fmt::format("movie_550_{}.json", part));
      body["id"] = id;
      tmdb.SetJSON(fmt::format("/movie/{}/{}", id, part), body.dump());
    }
  }

  // Like AnswerFilm, but with a season and its episodes below the series. All ids derive from the
  // series id, so series 3 has id 200003, season id 2000031 and, for episode 4, id 20000304.
  void AnswerSeries(int s, const std::string& name, int episodes) {
    const int id = 200000 + s;
    util::Json hit = Fixture("search_tv.json")["results"][0];
    hit["id"] = id;
    hit["name"] = hit["original_name"] = name;
    tmdb.SetJSON("/search/tv", SearchPage(hit), {.query = name});
    util::Json tv = Fixture("tv_1399.json");
    tv["id"] = id;
    tv["name"] = tv["original_name"] = name;
    tmdb.SetJSON(fmt::format("/tv/{}", id), tv.dump());
    for (const char* part : {"credits", "translations", "alternative_titles"}) {
      util::Json body = Fixture(fmt::format("tv_1399_{}.json", part));
      body["id"] = id;
      tmdb.SetJSON(fmt::format("/tv/{}/{}", id, part), body.dump());
    }
    util::Json season = Fixture("tv_1399_season_1.json");
    util::Json listed = util::Json::array();
    for (int e = 1; e <= episodes; ++e) {
      // Each listed episode starts as a copy of the fixture's first one; the fields that tell
      // episodes apart are then overwritten.
      util::Json episode = season["episodes"][0];
      episode["episode_number"] = e;
      episode["id"] = id * 100 + e;
      episode["name"] = fmt::format("Chapter {}", e);
      episode["show_id"] = id;
      listed.push_back(episode);
      util::Json detail = Fixture("tv_1399_season_1_episode_2.json");
      detail["episode_number"] = e;
      // Number, id and name match the entry in the season's list, so both answers describe the
      // same episode.
      detail["id"] = id * 100 + e;
      detail["name"] = fmt::format("Chapter {}", e);
      tmdb.SetJSON(fmt::format("/tv/{}/season/1/episode/{}", id, e), detail.dump());
      tmdb.SetJSON(fmt::format("/tv/{}/season/1/episode/{}/credits", id, e),
                   Fixture("tv_1399_season_1_episode_2_credits.json").dump());
    }
    // Replaces the fixture's own list, so the season holds exactly the episodes that have files.
    season["episodes"] = listed;
    season["id"] = id * 10 + 1;
    tmdb.SetJSON(fmt::format("/tv/{}/season/1", id), season.dump());
    tmdb.SetJSON(fmt::format("/tv/{}/season/1/credits", id), Fixture("tv_1399_season_1_credits.json").dump());
  }

  // Films and episodes with release-style names and clips that name nothing;
  // their paths, relative to the home.
  std::vector<std::string> MakeVideos(int films, int episodes, int clips) {
    std::vector<std::string> paths;
    for (int i = 0; i < films; ++i) {
      // Film 31 becomes "Northern Lights" of 1991, stored as "Northern Lights
      // (1991)/Northern.Lights.1991.1080p.BluRay.x264.mkv". The answer is registered with the same
      // title and year as the path.
      const std::string title = Title(i);
      const int year = 1990 + i % 30;
      AnswerFilm(i, title, year);
      paths.push_back(
          fmt::format("/Library/Films/{} ({})/{}.{}.1080p.BluRay.x264.mkv", title, year, Dotted(title), year));
    }
    constexpr int kPerSeries = 10;
    // Starts a new series every ten episodes, and the last one takes the rest: 25 episodes give
    // series of 10, 10 and 5.
    for (int s = 0; s * kPerSeries < episodes; ++s) {
      // Series take titles from index 575 downwards while films count up from 0, so the two don't
      // meet as long as films and series together number at most 576.
      const std::string name = Title(kWordCount * kWordCount - 1 - s);
      const int count = std::min(kPerSeries, episodes - s * kPerSeries);
      AnswerSeries(s, name, count);
      for (int e = 1; e <= count; ++e) {
        paths.push_back(fmt::format("/Library/Shows/{}/Season 01/{}.S01E{:02}.720p.WEB-DL.mkv", name, Dotted(name), e));
      }
    }
    for (int c = 1; c <= clips; ++c) paths.push_back(fmt::format("/Library/Clips/VID_2024{:04}_{:06}.mp4", c, c));
    for (const std::string& path : paths) {
      const bool film = path.starts_with("/Library/Films/");
      fs::create_directories(fs::path(Home() + path).parent_path());
      // Without an overwrite option copy_file throws when the target exists, so the directory must
      // not still hold the videos of an earlier run.
      fs::copy_file(testsupport::TestVideo(film ? "feature.mkv" : "sdr_h264.mp4"), Home() + path);
    }
    return paths;
  }

  medialib::domain::MediaLibrary Library(uint64_t id, const std::string& path) const {
    medialib::domain::MediaLibrary library;
    library.ID = id;
    library.UserID = user;
    library.Path = path;
    return library;
  }

  // One pass; its time in seconds, or -1 after a failure.
  double Pass(medialib::scan::MediaLibraryScanner& scanner) const {
    // The clock stops before the result is looked at, so printing an error is never part of the
    // time.
    auto start = Clock::now();
    auto changed = scanner.Scan(util::Context::Background());
    double took = Seconds(Clock::now() - start);
    if (!changed) {
      std::cerr << "pass failed: " << changed.error().message() << "\n";
      return -1;
    }
    return took;
  }

  // `count` empty ".mkv" files under /Big that the catalogue already holds.
  bool MakeCatalogued(int count) {
    // File 12345 is "/Big/Folder 012/Clip 12345.mkv": a thousand files per folder, with the folder
    // made at its first file. Each row carries the same path as its file, because the pass is
    // meant to find the two in agreement.
    std::vector<media::domain::MediaItem> rows;
    for (int i = 0; i < count; ++i) {
      const std::string path = fmt::format("/Big/Folder {:03}/Clip {:05}.mkv", i / 1000, i);
      if (i % 1000 == 0) fs::create_directories(Home() + fmt::format("/Big/Folder {:03}", i / 1000));
      // The unnamed stream creates the empty file and closes it at the end of the statement, so no
      // descriptors pile up.
      std::ofstream(Home() + path);
      media::domain::MediaItem row;
      row.UserID = user;
      row.ItemType = "Video";
      row.Path = path;
      row.Title = fmt::format("Clip {:05}", i);
      rows.push_back(std::move(row));
      // Rows are stored a thousand at a time, and the last index flushes the remainder: 2500 files
      // make batches of 1000, 1000 and 500.
      if (rows.size() == 1000 || i == count - 1) {
        if (auto stored = store->CreateMediaBatch(rows); !stored) {
          std::cerr << "insert failed: " << stored.error().message() << "\n";
          return false;
        }
        rows.clear();
      }
    }
    return true;
  }
};

// The most requests TMDB received in any one second.
size_t PeakPerSecond(std::vector<Clock::time_point> received) {
  // A window slides over the sorted times; first moves up until the window spans less than a
  // second. For 0.0, 0.4, 0.9 and 1.0 s the last step drops 0.0 and counts three, so the peak is
  // 3. No requests give 0.
  std::sort(received.begin(), received.end());
  size_t peak = 0;
  for (size_t first = 0, last = 0; last < received.size(); ++last) {
    while (received[last] - received[first] >= std::chrono::seconds(1)) ++first;
    peak = std::max(peak, last - first + 1);
  }
  return peak;
}

// The value of the last "--name N" given, else `def`.
int Flag(int argc, char** argv, const std::string& name, int def) {
  int value = def;
  // The bound keeps argv[i + 1] a real argument, so a name at the very end without a value is
  // ignored. A value that isn't a number becomes 0.
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == "--" + name) value = std::atoi(argv[i + 1]);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]).starts_with("--")) {
    std::cerr << "usage: library_scan <dir> [--films N] [--episodes N] [--clips N] [--catalogued N]"
                 " [--tmdb-delay-ms N]\n";
    return 2;
  }
  Bench bench;
  // Made absolute because the path goes into the environment and into videos.txt, where it has to
  // hold from any working directory.
  bench.dir = fs::absolute(argv[1]).string();
  const int films = Flag(argc, argv, "films", 60);
  const int episodes = Flag(argc, argv, "episodes", 40);
  const int clips = Flag(argc, argv, "clips", 0);
  const int delay_ms = Flag(argc, argv, "tmdb-delay-ms", 0);
  const int catalogued = Flag(argc, argv, "catalogued", 100000);
  fs::create_directories(bench.Home());
  fs::create_directories(bench.dir + "/cache");
  fs::create_directories(bench.dir + "/log");
  // Set before the config, the providers and the scanner are made, so that whatever they read from
  // the environment is already in place. The last argument replaces values inherited from the
  // shell.
  setenv("ZEQ_MOVIE_HOME_ROOT", (bench.dir + "/home").c_str(), 1);
  setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", (bench.dir + "/cache").c_str(), 1);
  setenv("ZEQ_MOVIE_LOG_DIR", (bench.dir + "/log").c_str(), 1);

  util::Config config = util::GetDefaultConfig();
  config.TMDB.APIKey = testsupport::FakeTMDB::kAPIKey;
  config.TMDB.BaseURL = bench.tmdb.BaseURL();
  // The comma expression writes the message and then yields 1 as the exit code.
  if (auto meta = mediameta::Init(config); !meta) return std::cerr << meta.error().message() << "\n", 1;
  if (auto probe = mediaprobe::Init(); !probe) return std::cerr << probe.error().message() << "\n", 1;
  auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
  if (!pool) return std::cerr << pool.error().message() << "\n", 1;
  bench.pool = *pool;
  // The tables have to exist before the store and the catalogue are used.
  if (auto migrated = db::RunMigrations(*bench.pool, db::EmbeddedMigrations(), media::store::MigrationFixups());
      !migrated) {
    return std::cerr << migrated.error().message() << "\n", 1;
  }
  bench.store = std::make_shared<media::store::Store>(bench.pool);
  bench.catalogue = std::make_shared<medialib::OperatorCatalogue>(
      media::command::NewMediaOperatorWithSettingsStore(bench.user, bench.store, nullptr), bench.pool);

  std::vector<std::string> paths = bench.MakeVideos(films, episodes, clips);
  bench.tmdb.SetDefaultDelay(std::chrono::milliseconds(delay_ms));
  {
    // The inner block closes the list, and so writes it out in full, before the first pass starts.
    std::ofstream list(bench.dir + "/videos.txt");
    for (const std::string& path : paths) list << bench.Home() << path << "\n";
  }
  medialib::scan::MediaLibraryScanner scanner(bench.Library(1, "/Library"), bench.catalogue);
  // Only the growth of this total during the pass counts. Divided by the length of the pass it
  // gives the mean number of requests in flight: 12 s of answering within a 3 s pass means 4.0.
  const std::chrono::nanoseconds answering_before = bench.tmdb.AnsweringTime();
  const double first = bench.Pass(scanner);
  if (first < 0) return 1;
  const double answering = Seconds(bench.tmdb.AnsweringTime() - answering_before);
  std::vector<Clock::time_point> received;
  // Taken before the second pass, so the request figures don't include anything that pass might
  // ask for. The same holds for the statistics copied next, as LastScanStats describes the latest
  // pass.
  for (const testsupport::TMDBRequest& request : bench.tmdb.Requests()) received.push_back(request.received);
  medialib::scan::ScanStats stats = scanner.LastScanStats();
  auto rows = bench.store->GetMediaItemsByLibraryPath(bench.user, "/Library", false);
  std::map<std::string, int> types;
  // A failed query is treated as an empty list, and types that never occur are printed as 0.
  for (const auto& row : rows.value_or(std::vector<media::domain::MediaItem>{})) ++types[row.ItemType];
  // Uses the same scanner object again, so whatever it kept from the first pass is available to
  // this one.
  const double unchanged = bench.Pass(scanner);
  const bool hit = scanner.LastScanStats().CacheHit;

  std::cout << fmt::format("files: {}\n", paths.size());
  std::cout << fmt::format("first pass seconds: {:.3f}\n", first);
  std::cout << fmt::format("first pass files per second: {:.1f}\n", paths.size() / first);
  std::cout << fmt::format("first pass items stored: {} (Movie {}, Episode {}, Video {})\n", stats.Added,
                           types["Movie"], types["Episode"], types["Video"]);
  std::cout << fmt::format("tmdb delay ms: {}\n", delay_ms);
  std::cout << fmt::format("build-ahead width: {}\n", medialib::scan::BuildAheadWidthFromEnv());
  std::cout << fmt::format("ffprobe runs at once, at most: {}\n", mediaprobe::ffprobe::MaxConcurrentProbes());
  std::cout << fmt::format("tmdb requests: {}\n", received.size());
  std::cout << fmt::format("tmdb requests in flight (mean): {:.1f}\n", answering / first);
  std::cout << fmt::format("tmdb peak requests per second: {}\n", PeakPerSecond(received));
  std::cout << fmt::format("unchanged pass seconds: {:.4f} (cache hit: {})\n", unchanged, hit);
  // With --catalogued 0 the run ends here, without the large catalogue.
  if (catalogued <= 0) return 0;

  if (!bench.MakeCatalogued(catalogued)) return 1;
  // A new scanner has no earlier pass to rely on, so its first pass is the one that compares files
  // with rows; the second then runs on an unchanged tree.
  medialib::scan::MediaLibraryScanner big(bench.Library(2, "/Big"), bench.catalogue);
  const double comparing = bench.Pass(big);
  // Read between the two passes, so the difference printed below belongs to the unchanged pass.
  // The peak, by contrast, is that of the whole process since its start, earlier steps included.
  const int64_t rss_before = StatusKB("VmRSS");
  const double big_unchanged = bench.Pass(big);
  std::cout << fmt::format("catalogued files: {}\n", catalogued);
  std::cout << fmt::format("comparing pass seconds: {:.3f}\n", comparing);
  std::cout << fmt::format("catalogued unchanged pass seconds: {:.3f} (cache hit: {})\n", big_unchanged,
                           big.LastScanStats().CacheHit);
  std::cout << fmt::format("rss MB before/after unchanged pass: {:.1f}/{:.1f} (peak {:.1f})\n", rss_before / 1024.0,
                           StatusKB("VmRSS") / 1024.0, StatusKB("VmHWM") / 1024.0);
  return 0;
}
