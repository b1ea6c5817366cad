// Scans through the real binary a library holding crafted videos beside
// real ones: ffprobe stays within its bounds, the service does not grow
// with what ffprobe prints, the crafted files fail naming the bound they
// passed, and the real ones are stored; scans asked for by hand do not
// probe the crafted ones again.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/library_calls.h"
#include "app/service_process.h"
#include "app/status_stream_reader.h"
#include "mediaprobe/ffprobe/prober.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/proc_status.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"

namespace app {
namespace {
namespace probe_bound_test_cc {

namespace fs = std::filesystem;
using testing::Place;
using testing::Post;
using testing::PrintedFailures;
using testing::Read;
using testing::ServiceEnv;
using testing::ServiceProcess;
using testing::StreamReader;
using testsupport::Eventually;

// The bound on ffprobe's address space, in KiB.
constexpr long kProbeBoundKiB = 1L << 20;

// The children of `parent` whose command is `name`.
std::vector<pid_t> Children(pid_t parent, std::string_view name) {
  // Reads the parent and the command from one line of /proc/<pid>/stat, so a child is listed only
  // once it runs under the wanted name; between fork and exec it still carries its parent's.
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    // Names in /proc that are not all digits, such as "self", are no processes; passing this check
    // is also what lets stoi take the name below.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testsupport::ProcFile(entry.path() / "stat");
    // The command may hold parentheses of its own, so its end is the last ")" in the line, not the
    // first.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // For "42 (ffprobe) S 7 ..." open is 3 and close is 11: the command is the 7 characters from
    // 4, and the parent's pid starts at 15, where stol stops at the next space.
    if (stat.substr(open + 1, close - open - 1) != name) continue;
    // After the command: " <state> <ppid> ...".
    if (std::stol(stat.substr(close + 4)) == parent) found.push_back(std::stoi(pid));
  }
  return found;
}

// The largest address space any ffprobe child of the service reached, and
// the service's largest resident size, sampled until stopped.
class PeakSampler {
 public:
  explicit PeakSampler(pid_t service) : service_(service), thread_([this] { Run(); }) {}
  ~PeakSampler() {
    // Must come before the join, which returns only after Run sees the flag, at the latest one
    // pass and one 10 ms sleep later.
    stop_ = true;
    thread_.join();
  }
  long ProbePeakKiB() const { return probe_peak_; }
  long ServicePeakKiB() const { return service_peak_; }
  int ProbesSeen() const { return probes_seen_; }

 private:
  void Run() {
    std::vector<pid_t> seen;
    while (!stop_) {
      // VmRSS is the size at this moment, so the running maximum is kept here, and a spike between
      // two samples goes unseen. Only this thread writes the peaks, so loading and then storing
      // loses no update.
      service_peak_ = std::max(service_peak_.load(), testsupport::ProcStatus(service_, "VmRSS"));
      for (pid_t probe : Children(service_, "ffprobe")) {
        // VmPeak is the kernel's own high-water mark for the process, so one late sample still
        // covers what the probe reached earlier.
        probe_peak_ = std::max(probe_peak_.load(), testsupport::ProcStatus(probe, "VmPeak"));
        if (std::find(seen.begin(), seen.end(), probe) == seen.end()) seen.push_back(probe);
      }
      probes_seen_ = static_cast<int>(seen.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const pid_t service_;
  // The sampling thread and the test share these without a lock, hence the atomics.
  std::atomic<bool> stop_ = false;
  std::atomic<long> probe_peak_ = 0;
  std::atomic<long> service_peak_ = 0;
  std::atomic<int> probes_seen_ = 0;
  // Declared last because members are initialized in this order: Run starts at once and uses every
  // field above.
  std::thread thread_;
};

TEST(ProbeBoundE2E, CraftedVideosFailAtTheProbesBoundsAndRealOnesAreStored) {
  const std::string uid = "probe-bounds";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  const std::string user_home = home.path() + "/" + uid;
  struct Crafted {
    std::string path;
    const char* bound;  // named by its failure
  };
  std::vector<Crafted> crafted;
  for (int i = 0; i < 2; ++i) {
    crafted.push_back({fmt::format("/Media/Clips/bomb_{}.mp4", i), "exceeded its memory bound of 1024 MiB"});
    Place(user_home, crafted.back().path, "index_bomb.mp4");
  }
  for (int i = 0; i < 4; ++i) {
    crafted.push_back({fmt::format("/Media/Clips/title_{}.mp4", i), "exceeded its output bound"});
    Place(user_home, crafted.back().path, "huge_title.mp4");
  }
  const std::vector<std::string> real = {"/Media/Clips/VID_20240101_101010.mp4",
                                         "/Media/Clips/VID_20240102_101010.mp4"};
  for (const std::string& path : real) Place(user_home, path, "sdr_h264.mp4");

  ServiceProcess service(ServiceEnv(tmdb, home.path()));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  // Growth is measured from this baseline, so memory still being taken up by start-up would
  // otherwise count against the scan.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long service_before = testsupport::ProcStatus(service.pid(), "VmRSS");
  std::vector<std::string> failures;
  {
    // Sampling starts before the request that sets off the scan, so that the first probes are seen
    // too.
    PeakSampler peaks(service.pid());
    ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Media"})"), 200);
    // Neither condition is enough alone: the status can be Idle before the scan begins, and both
    // real files can be stored while crafted ones are still waiting.
    ASSERT_TRUE(Eventually(
        [&] {
          testing::Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
          return stored.status == "Idle" && stored.files.size() == real.size();
        },
        std::chrono::minutes(3)))
        << service.Output();
    failures = PrintedFailures(service, uid);
    // Had no probe been sampled, the peak would still be 0 and the next check would pass without
    // showing anything.
    EXPECT_GT(peaks.ProbesSeen(), 0);
    EXPECT_LT(peaks.ProbePeakKiB(), kProbeBoundKiB);
    // 200 << 10 is 204800 KiB, a growth of 200 MiB.
    EXPECT_LT(peaks.ServicePeakKiB() - service_before, 200 << 10)
        << "from " << service_before << " KiB to " << peaks.ServicePeakKiB() << " KiB";
  }
  for (const std::string& path : real) EXPECT_TRUE(Read(testsupport::TestDatabaseDSN(), uid).files.contains(path));
  // With as many failures as crafted files, and a line found for each of their distinct paths
  // below, no real video can have failed.
  ASSERT_EQ(failures.size(), crafted.size()) << service.Output();
  for (const Crafted& c : crafted) {
    SCOPED_TRACE(c.path);
    // The space after the path keeps it from matching a longer path that begins the same way.
    auto line = std::find_if(failures.begin(), failures.end(),
                             [&](const std::string& f) { return f.starts_with("path=" + c.path + " "); });
    ASSERT_NE(line, failures.end());
    EXPECT_NE(line->find(c.bound), std::string::npos) << *line;
    // A failure names the file by its library path; the directory on the host stays out of it.
    EXPECT_EQ(line->find(home.path()), std::string::npos) << *line;
  }
}

// A file that took ffprobe past a bound would take it there again: scans
// asked for by hand skip it while it is unchanged, until its failure record
// is removed. A wrapper in front of ffprobe notes the file of every run.
TEST(ProbeBoundE2E, FilesPastABoundAreProbedOnceOverManualScans) {
  const std::string uid = "probe-once";
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home, tools;
  const std::string real = mediaprobe::ffprobe::FFProbeProgram().value_or("");
  // The wrapper is itself called ffprobe and comes first in PATH, so it has to exec the real
  // program by absolute path, or it would find itself again.
  ASSERT_TRUE(real.starts_with("/")) << real;
  const std::string probed = tools.path() + "/probed";
  // The note is whatever descriptor 3 links to, so counting relies on the video being open there.
  // Appending keeps one line per run, and exec keeps the pid and passes on the descriptors and
  // arguments.
  tools.Write("bin/ffprobe", fmt::format("#!/bin/sh\nreadlink /proc/$$/fd/3 >>{}\nexec {} \"$@\"\n", probed, real));
  ASSERT_EQ(::chmod((tools.path() + "/bin/ffprobe").c_str(), 0755), 0);
  const std::string user_home = home.path() + "/" + uid;
  const std::vector<std::string> hostile = {"/Media/bomb.mp4", "/Media/title.mp4"};
  Place(user_home, hostile[0], "index_bomb.mp4");
  Place(user_home, hostile[1], "huge_title.mp4");
  Place(user_home, "/Media/VID_20240101_101010.mp4", "sdr_h264.mp4");
  // Counts the noted lines that end with, for example, "probe-once/Media/bomb.mp4"; if nothing has
  // been noted yet the file does not open and the count is 0.
  auto runs = [&](const std::string& path) {
    std::ifstream in(probed);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.ends_with(uid + path);
    return n;
  };

  ServiceProcess service(ServiceEnv(tmdb, home.path(), {{"PATH", tools.path() + "/bin:/usr/local/bin:/usr/bin:/bin"}}));
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  ASSERT_EQ(Post(service, uid, "/medialib", R"({"path":"/Media"})"), 200);
  ASSERT_TRUE(Eventually(
      [&] {
        testing::Stored stored = Read(testsupport::TestDatabaseDSN(), uid);
        return stored.status == "Idle" && stored.files.size() == 1;
      },
      std::chrono::minutes(3)))
      << service.Output();
  ASSERT_EQ(PrintedFailures(service, uid).size(), hostile.size()) << service.Output();
  const std::string id = testing::LibraryID(service, uid);
  StreamReader reader(service.port(), uid);
  // The stream's opening event has to be in before the first scan, or it would be counted among
  // that scan's events.
  ASSERT_TRUE(Eventually([&] { return reader.Events().size() == 1; })) << reader.Body();
  auto scan = [&] {
    // Taken before the request. The last event is already Idle from earlier, so only two or more
    // new events ending in Idle show that this scan ran and finished.
    const size_t seen = reader.Events().size();
    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    ASSERT_EQ(Post(service, uid, "/medialib/" + id + "/scan"), 200);
    ASSERT_TRUE(Eventually(
        [&] {
          auto events = reader.Events();
          return events.size() >= seen + 2 && events.back()["status"] == "Idle";
        },
        std::chrono::minutes(2)))
        << reader.Body();
  };

  for (int i = 0; i < 3; ++i) scan();
  // The one run is from the first scan, when the library was added; the three manual scans added
  // none.
  for (const std::string& path : hostile) EXPECT_EQ(runs(path), 1) << path;
  // Skipping a file leaves its failure record standing.
  ASSERT_EQ(PrintedFailures(service, uid).size(), hostile.size());

  auto cleared = service.Client().Delete("/medialib/" + id + "/meta-failures", testing::User(uid));
  ASSERT_TRUE(cleared && cleared->status == 200);
  scan();
  // One run from the first scan and one after the records were removed.
  for (const std::string& path : hostile) EXPECT_EQ(runs(path), 2) << path;
}

}  // namespace probe_bound_test_cc
}  // namespace
}  // namespace app
