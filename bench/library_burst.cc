// Creates --libraries libraries at once, one per user, through the real
// binary (fake TMDB, PostgreSQL of ZEQ_TEST_POSTGRES_DSN) and follows the
// process until every library is Idle with its videos: the most threads of
// the process (/proc/<pid>/status) and the most connections to its database
// (pg_stat_activity) seen meanwhile, sampled every 20 ms. Prints one
// "key: value" line per figure; exits 1 when a library did not end Idle
// with its videos. ZEQ_MOVIE_MAX_PASSES goes on to the service.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each row pairs a path below a user's home with the name of the test video copied there. Done
// expects exactly one video per row, so a new row raises the expected count by itself.
const char* const kFiles[][2] = {{"Films/Fight Club (1999).mkv", "feature.mkv"},
                                 {"Films/Game of Thrones/Game.of.Thrones.S01E01.mkv", "sdr_h264.mp4"},
                                 {"Films/Game of Thrones/Game.of.Thrones.S01E02.mkv", "sdr_h264.mp4"}};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// Returns 0 when the status file can't be opened or has no such line, for instance once the
// process is gone. Under std::max a 0 leaves the highest count seen so far untouched.
int ProcessThreads(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line)) {
    // The key with its colon is eight characters long, and stoi skips the blank space before the
    // number.
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

httplib::Headers User(const std::string& uid) { return {{"X-Wq-User-Id", uid}, {"X-Wq-Device-Id", "d1"}}; }

// The user's one library is Idle and counts every file.
bool Done(const app::testing::ServiceProcess& service, const std::string& uid) {
  // A request that fails or is refused counts as not done yet, so the caller simply asks again in
  // its next round.
  auto res = service.Client().Get("/medialib", User(uid));
  if (!res || res->status != 200) return false;
  util::Json libraries = util::Json::parse(res->body);
  // The size is compared first, so libraries[0] is read only when the list holds an entry.
  return libraries.size() == 1 && libraries[0].value("status", "") == "Idle" &&
         libraries[0].value("videoCount", 0) == static_cast<int>(kFileCount);
}

// Takes the form name=value, and the first match wins. For "--libraries=20" the name is 11
// characters, so substr(12) leaves "20". A value that doesn't start with a number makes stoi
// throw.
int Flag(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind(name + "=", 0) == 0) return std::stoi(arg.substr(name.size() + 1));
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int libraries = Flag(argc, argv, "--libraries", 100);
  const int limit_seconds = Flag(argc, argv, "--limit-seconds", 600);
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  std::vector<std::string> users;
  // The files of every user are in place before the service starts, so copying them is not part of
  // the measured time.
  for (int i = 0; i < libraries; ++i) {
    users.push_back(fmt::format("burst-{}", i));
    for (const auto& [rel, source] : kFiles) {
      fs::path target = home.path() + "/" + users.back() + "/" + rel;
      fs::create_directories(target.parent_path());
      fs::copy_file(testsupport::TestVideo(source), target, fs::copy_options::overwrite_existing);
    }
  }
  app::testing::ServiceProcess::Env env{{"TMDB_BASE_URL", tmdb.BaseURL()},
                                        {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                                        {"ZEQ_MOVIE_HOME_ROOT", home.path()}};
  // The variable is passed on only when it is set.
  if (const char* passes = std::getenv("ZEQ_MOVIE_MAX_PASSES")) env["ZEQ_MOVIE_MAX_PASSES"] = passes;
  app::testing::ServiceProcess service(env);
  if (!service.WaitReady()) {
    std::cerr << service.Output();
    return 1;
  }

  std::atomic<bool> sampling = true;
  // Plain integers are enough here: only the sampler writes them, and main reads them after
  // joining it.
  int max_threads = 0;
  int max_connections = 0;
  std::thread sampler([&] {
    pqxx::connection conn(testsupport::TestDatabaseDSN());
    while (sampling) {
      max_threads = std::max(max_threads, ProcessThreads(service.pid()));
      // A nontransaction sends no BEGIN, so the sampler holds no transaction open while it sleeps.
      // The query leaves out the sampler's own connection by its backend pid.
      pqxx::nontransaction tx(conn);
      int connections = tx.exec1(
                              "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                              "pg_backend_pid()")[0]
                            .as<int>();
      max_connections = std::max(max_connections, connections);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  // The clock starts before the first creation is sent, so the time covers the requests as well as
  // the scans.
  const auto start = Clock::now();
  std::vector<std::thread> creators;
  std::atomic<int> refused = 0;
  for (const std::string& uid : users) {
    // The uid is captured by value because the loop's reference ends with each turn while the
    // thread may still be running.
    creators.emplace_back([&, uid] {
      auto res = service.Client().Post("/medialib", User(uid), R"({"path":"/Films"})", "application/json");
      if (!res || res->status != 200) ++refused;
    });
  }
  // Once all creators are joined, the refused count is final.
  for (std::thread& creator : creators) creator.join();
  std::vector<bool> done(users.size(), false);
  size_t finished = 0;
  // The time limit is checked between rounds only, so a round under way is still finished. The
  // done flags keep a finished user from being asked again or counted twice.
  while (finished < users.size() && Clock::now() - start < std::chrono::seconds(limit_seconds)) {
    for (size_t i = 0; i < users.size(); ++i) {
      if (!done[i] && Done(service, users[i])) {
        done[i] = true;
        ++finished;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The loop sleeps after each round, so the figure can include up to about 200 ms of waiting
  // after the last library finished. When the limit is reached, it is the time spent until then.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The flag must be cleared before the join, or the sampler would never leave its loop.
  sampling = false;
  sampler.join();

  std::cout << fmt::format("libraries: {}\n", libraries) << fmt::format("files per library: {}\n", kFileCount)
            << fmt::format("creations refused: {}\n", refused.load())
            << fmt::format("libraries idle with their videos: {}\n", finished)
            << fmt::format("seconds until all idle: {:.1f}\n", seconds)
            << fmt::format("most threads of the process: {}\n", max_threads)
            << fmt::format("most database connections: {}\n", max_connections);
  if (finished < users.size() || refused > 0) {
    // Prints at most the last 4000 bytes of the output; the check keeps the unsigned subtraction
    // from wrapping when the output is shorter.
    std::cerr << service.Output().substr(service.Output().size() > 4000 ? service.Output().size() - 4000 : 0);
    return 1;
  }
  return 0;
}
