/*
 * Drives the prober from an opened descriptor to the finished record, mostly with real ffprobe
 * runs on sample, generated and crafted files. A prober is built from two functions, one running
 * ffprobe on a descriptor and one waiting between attempts, so a test can swap in a script, a
 * canned answer or a counter. A run ends as a record, playable or with a reason why not, or as an
 * error that may lead to another run. PATH, the working folder, the environment and the logger's
 * level belong to the whole process, so tests that alter them restore or clear them.
 */
#include "mediaprobe/ffprobe/prober.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "logging/capture.h"
#include "logging/main_logger.h"
#include "mediaprobe/ffprobe/probe_error.h"
#include "support/children.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "support/tool.h"
#include "util/unique_fd.h"

namespace mediaprobe::ffprobe {
namespace {
namespace prober_test_cc {

using std::chrono::milliseconds;

using testsupport::NoChildLeft;

// The file at `path`, opened as the service opens a video to probe it.
util::UniqueFd Opened(const std::string& path, int flags = O_RDONLY | O_NONBLOCK) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here for ever. O_CLOEXEC
  // keeps the descriptor from leaking into programs the tests start. Passing flags replaces both
  // defaults, and just O_CLOEXEC is still added.
  return util::UniqueFd(::open(path.c_str(), flags | O_CLOEXEC));
}

// Counts the runs of the real runner and records the waits without waiting.
struct Recorder {
  int runs = 0;
  std::vector<milliseconds> waits;

  Prober MakeProber(CommandRunner run = DefaultRunProbeCommand) {
    // Both functions hold a pointer to this Recorder, so it must outlive the Prober and stay where
    // it is. The counters have no lock: the prober has to call both functions from one thread at a
    // time.
    return Prober(
        [this, run](const util::Context& ctx, int video) {
          ++runs;
          return run(ctx, video);
        },
        [this](const util::Context& ctx, milliseconds d) {
          // Reporting success at once lets the retry loop go straight on to its next run, so the
          // list shows how long the prober asked to wait and how often.
          waits.push_back(d);
          return util::Status();
        });
  }
};

TEST(Prober, RealFilesTable) {
  struct Case {
    std::string file;
    std::string json_prefix;  // the start of the record's JSON, tracks left out
    std::string codec;
    int64_t width, height;
    std::string profile;
    int64_t depth;
    std::string range;
  };
  // Both sample.webm and the .mkv files are expected as "mkv", since ffprobe reports one demuxer,
  // "matroska,webm", for the two. In truncated.ts the codec is known but the picture size is not,
  // so the record keeps its container and codec and is still not playable.
  const Case cases[] = {
      {"sdr_h264.mp4", R"({"canPlay":true,"container":"mp4","durationSecond":1,"width":320,"height":240)", "h264", 320,
       240, "", 8, ""},
      {"hdr10.mkv", R"({"canPlay":true,"container":"mkv","durationSecond":1,"width":320,"height":240)", "hevc", 320,
       240, "Main 10", 10, "HDR10"},
      {"hlg.mp4", R"({"canPlay":true,"container":"mp4")", "hevc", 320, 240, "Main 10", 10, "HLG"},
      {"bt709.mkv", R"({"canPlay":true,"container":"mkv")", "h264", 320, 240, "", 8, "SDR"},
      {"sample.avi", R"({"canPlay":true,"container":"avi")", "mpeg4", 320, 240, "", 8, ""},
      {"sample.ts", R"({"canPlay":true,"container":"ts")", "h264", 320, 240, "", 8, ""},
      {"sample.flv", R"({"canPlay":true,"container":"flv")", "flv1", 320, 240, "", 8, ""},
      {"sample.webm", R"({"canPlay":true,"container":"mkv")", "vp8", 320, 240, "", 8, ""},
      {"truncated.ts", R"({"canPlay":false,"container":"ts","videoCodec":"h264")", "h264", 0, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The temporary descriptor lives to the end of the full expression, so it stays open while
    // ffprobe reads from it. Splitting off the get() into a statement of its own would close the
    // file before the probe.
    auto info = Probe(util::Context::Background(), Opened(testsupport::TestVideo(c.file)).get());
    ASSERT_TRUE(info.has_value()) << info.error().message();
    EXPECT_TRUE(util::DumpJson(*info).starts_with(c.json_prefix)) << util::DumpJson(*info);
    EXPECT_EQ(info->VideoCodec, c.codec);
    ASSERT_FALSE(info->VideoTracks.empty());
    const auto& v = info->VideoTracks[0];
    EXPECT_EQ(v.Width, c.width);
    EXPECT_EQ(v.Height, c.height);
    // An empty profile or a depth of 0 in the table means "not compared". An empty range, by
    // contrast, is an expected value and is checked below for every row.
    if (!c.profile.empty()) {
      EXPECT_EQ(v.Profile, c.profile);
    }
    if (c.depth > 0) {
      EXPECT_EQ(v.ColorDepth, c.depth);
    }
    EXPECT_EQ(v.DynamicRange, c.range);
    // A width of 0 marks the row that must be refused, so the reason has to be empty for the
    // others.
    EXPECT_EQ(info->Reason, c.width > 0 ? "" : "invalid video dimensions");
  }
  auto sdr = Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  ASSERT_TRUE(sdr.has_value());
  // The rate is the fraction 24000/1001, about 23.97602, which is why it is compared with a
  // tolerance.
  EXPECT_NEAR(sdr->VideoTracks[0].FrameRate, 23.976, 0.001);
  ASSERT_EQ(sdr->AudioTracks.size(), 1u);
  EXPECT_EQ(sdr->AudioTracks[0].Format, "aac");
}

// Having no video is an answer and not a failure: the probe succeeds with a reason. Comparing the
// whole JSON also shows that container, duration and tracks are left out of such a record.
TEST(Prober, FilesWithoutVideo) {
  for (std::string file : {"audio_only.mp4", "cover_art.m4a"}) {
    auto info = Probe(util::Context::Background(), Opened(testsupport::TestVideo(file)).get());
    ASSERT_TRUE(info.has_value()) << file << ": " << info.error().message();
    EXPECT_EQ(util::DumpJson(*info), R"({"canPlay":false,"reason":"no video stream"})") << file;
  }
}

TEST(Prober, EmbeddedTracksOfAMultiTrackFile) {
  auto info = Probe(util::Context::Background(), Opened(testsupport::TestVideo("multitrack.mkv")).get());
  ASSERT_TRUE(info.has_value()) << info.error().message();
  // Ids and indexes count through the whole file and do not restart for each kind of track: audio
  // has 1 and 2, subtitles go on with 3 and 4. The last subtitle has no title, and its field is
  // left out instead of being written empty.
  EXPECT_EQ(util::DumpJson(util::JsonArray(info->AudioTracks)),
            R"([{"trackId":"1","index":1,"format":"aac","language":"eng","title":"Main Audio"},)"
            R"({"trackId":"2","index":2,"format":"aac","language":"jpn","title":"Commentary"}])");
  EXPECT_EQ(util::DumpJson(util::JsonArray(info->Subtitles)),
            R"([{"trackId":"3","index":3,"format":"subrip","language":"chi","title":"Simplified","isDefault":true,)"
            R"("isForced":false,"isExternal":false},)"
            R"({"trackId":"4","index":4,"format":"subrip","language":"eng","isDefault":false,"isForced":true,)"
            R"("isExternal":false}])");
}

// A file of one home that names files elsewhere (another home here) as a
// playlist or a concatenation list: ffprobe must not open them.
TEST(Prober, FilesNamingOtherFilesAreNotPlayable) {
  testsupport::TempDir root;
  const std::string other = root.path() + "/u2/Videos";
  std::filesystem::create_directories(other);
  // The targets are real videos, so a probe that followed the reference would find something to
  // play and the refusal below could not come from a missing file.
  std::filesystem::copy_file(testsupport::TestVideo("sample.ts"), other + "/secret.ts");
  std::filesystem::copy_file(testsupport::TestVideo("sdr_h264.mp4"), other + "/secret.mp4");
  // The concatenation demuxer takes only plain relative names; a link in the
  // user's own folder leads them out of it.
  std::filesystem::create_directories(root.path() + "/u1/Movies");
  std::filesystem::create_directory_symlink(other, root.path() + "/u1/Movies/link");
  struct Case {
    std::string name;
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      {"playlist.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + other + "/secret.ts\n#EXT-X-ENDLIST\n",
       "unsupported container: hls"},
      {"list.mkv", "ffconcat version 1.0\nfile 'link/secret.mp4'\n", "unsupported container: concat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    auto info =
        rec.MakeProber().Probe(util::Context::Background(), Opened(root.Write("u1/Movies/" + c.name, c.content)).get());
    ASSERT_TRUE(info.has_value()) << info.error().message();
    EXPECT_EQ(util::DumpJson(*info), R"({"canPlay":false,"reason":")" + c.reason + R"("})");
    // A refused container is a final answer, so one run is enough.
    EXPECT_EQ(rec.runs, 1);
  }
}

TEST(Prober, DamagedFileIsRetriedTenTimes) {
  Recorder rec;
  auto info = rec.MakeProber().Probe(util::Context::Background(), Opened(testsupport::TestVideo("zeros.mkv")).get());
  EXPECT_EQ(info.error().message(),
            "video probe failed: exit status 1: ffprobe stderr: Invalid data found when processing input");
  EXPECT_EQ(rec.runs, 10);
  // Ten runs have nine gaps between them, and no wait follows the last failure. With the real wait
  // function this would take 27 seconds.
  EXPECT_EQ(rec.waits, std::vector<milliseconds>(9, milliseconds(3000)));
}

// The prober looks at the descriptor before it calls the runner, so these inputs end with no run
// and no wait.
TEST(Prober, FailuresThatAreNotRetried) {
  testsupport::TempDir dir;
  Recorder rec;
  Prober prober = rec.MakeProber();
  std::string fifo = dir.path() + "/x.mkv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string empty = dir.path() + "/empty.mkv";
  // Creates the empty file and closes it at once. The braces matter: with parentheses the line
  // would declare a variable named empty.
  std::ofstream{empty};
  struct Case {
    std::string name;
    util::UniqueFd video;
    std::string error;
  };
  // The table owns the descriptors, so they stay open until the test ends. The first row holds
  // none, which gives the system's own error text for a bad descriptor.
  Case cases[] = {
      {"closed", util::UniqueFd(), "video probe failed: Bad file descriptor"},
      {"fifo", Opened(fifo), "video probe failed: not a regular file"},
      {"folder", Opened(dir.path(), O_RDONLY | O_DIRECTORY), "video probe failed: not a regular file"},
      {"device", Opened("/dev/null"), "video probe failed: not a regular file"},
      {"empty", Opened(empty), "video probe failed: empty file, not playable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prober.Probe(util::Context::Background(), c.video.get()).error().message(), c.error) << c.name;
  }
  EXPECT_EQ(rec.runs, 0);
  EXPECT_TRUE(rec.waits.empty());
}

// Files made to take ffprobe past its bounds fail at once, naming the
// bound, and are not tried again.
TEST(Prober, CraftedFilesFailAtTheProbesBounds) {
  // The bound is checked twice, by the identity of the error and by the start of its text, since
  // callers can test the first while users read the second. A prefix is enough because more text
  // may follow.
  struct Case {
    const char* file;
    const util::ErrorId& bound;
    const char* named;
  } cases[] = {
      {"index_bomb.mp4", kErrMemoryBound,
       "video probe failed: ffprobe exceeded its memory bound of 1024 MiB: stream 0 claims 85000000 frames"},
      {"huge_title.mp4", kErrOutputBound, "video probe failed: ffprobe exceeded its output bound of 4096 KiB, killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int runs = 0;
    Prober prober(
        [&](const util::Context& ctx, int video) {
          ++runs;
          return DefaultRunProbeCommand(ctx, video);
        },
        WaitProbeRetry);
    // This prober has the real wait, so a mistaken retry would show both in the run count and in
    // the time the test takes.
    auto info = prober.Probe(util::Context::Background(), Opened(testsupport::TestVideo(c.file)).get());
    ASSERT_FALSE(info.has_value());
    EXPECT_TRUE(info.error().Is(c.bound)) << info.error().message();
    EXPECT_TRUE(info.error().message().starts_with(c.named)) << info.error().message();
    EXPECT_EQ(runs, 1);
  }
}

// PATH (and the working folder) replaced for the life of the object.
class ScopedPath {
 public:
  // The old values are saved in the initializers, before the body changes anything. An empty cwd
  // leaves the working folder alone. Both settings are process-wide, so no other thread should
  // depend on them during the object's life.
  explicit ScopedPath(const std::string& path, const std::string& cwd = "")
      : saved_path_(getenv("PATH")), saved_cwd_(std::filesystem::current_path()) {
    setenv("PATH", path.c_str(), 1);
    if (!cwd.empty()) std::filesystem::current_path(cwd);
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~ScopedPath() {
    setenv("PATH", saved_path_.c_str(), 1);
    std::filesystem::current_path(saved_cwd_);
  }

 private:
  std::string saved_path_;
  std::filesystem::path saved_cwd_;
};

// A limit for runs whose duration is not being tested: long enough for a slow machine, short
// enough that a hang ends.
constexpr milliseconds kGenerous{60000};

TEST(Prober, MissingProgramFailsAtOnce) {
  testsupport::TempDir empty_path;
  // Declared after the folder, so PATH is restored before the folder it points to is removed.
  ScopedPath path(empty_path.path());
  Recorder rec;
  auto info = rec.MakeProber(MakeProbeCommand(LookPath("ffprobe"), kGenerous))
                  .Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  EXPECT_EQ(info.error().message(), "video probe failed: ffprobe binary not found");
  // The count is of calls to the runner, not of processes: the runner is called once and reports
  // that it has no program to start.
  EXPECT_EQ(rec.runs, 1);
  EXPECT_TRUE(rec.waits.empty());
}

TEST(Prober, PlantedProgramInTheWorkingFolderNeverRuns) {
  testsupport::TempDir dir;
  std::string marker = dir.path() + "/planted-ran";
  std::string planted = dir.Write("ffprobe", "#!/bin/sh\ntouch " + marker + "\n");
  ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
  // Looked up before PATH is altered, as the rows below are built from the real program's folder.
  std::string real = FFProbeProgram().value_or("");
  ASSERT_TRUE(real.starts_with("/")) << real;
  std::string real_dir = real.substr(0, real.rfind('/'));
  struct Case {
    std::string path;
    std::string found;  // "" when nothing may be found
  } cases[] = {
      {":" + real_dir, real}, {"." + std::string(":") + real_dir, real}, {"", ""}, {".", ""}, {"bin:.:", ""},
  };
  for (const Case& c : cases) {
    // Makes the folder with the planted script the working folder for one row. The object ends
    // with each pass, so the process has left the folder before it is deleted.
    ScopedPath path(c.path, dir.path());
    auto found = LookPath("ffprobe");
    EXPECT_EQ(found.value_or(""), c.found) << c.path;
    // The probe runs even when nothing was found, to show that the runner does not fall back on a
    // search of its own.
    auto info = Prober(MakeProbeCommand(found, kGenerous), WaitProbeRetry)
                    .Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
    EXPECT_EQ(info.has_value(), !c.found.empty()) << c.path;
  }
  // Checked after all rows, since a single run of the planted script in any of them would have
  // left the file.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Prober, StalledRunIsKilledAtTheLimit) {
  testsupport::TempDir dir;
  // The sleep is a child of the script: the kill must reach it as well.
  std::string stalling = dir.Write("ffprobe", "#!/bin/sh\nsleep 30\necho done\n");
  ASSERT_EQ(chmod(stalling.c_str(), 0755), 0);
  Recorder rec;
  auto started = std::chrono::steady_clock::now();
  auto info = rec.MakeProber(MakeProbeCommand(stalling, milliseconds(300)))
                  .Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(info.error().message(), "video probe failed: ffprobe stalled: no answer within 300 ms, killed");
  EXPECT_TRUE(info.error().Is(kErrProbeStalled));
  // A stall is not retried: a file that hung once could hold up the caller for the full limit
  // again.
  EXPECT_EQ(rec.runs, 1);
  // Far above the limit of 300 ms, to allow for a busy machine, and far below the script's sleep
  // of 30 seconds, so waiting for the sleep to finish would fail here.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(NoChildLeft());
}

// True while the process runs: neither gone nor a zombie awaiting its reaper.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A missing stat file means that the process is gone and has been reaped.
  if (!std::getline(stat, line)) return false;
  // The state follows the program's name, which stands in parentheses and may itself contain
  // blanks or a ")", hence the search from the end. In "42 (sleep) Z 1" the last ")" is at index 9
  // and the state at index 11.
  auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.substr(end_of_name + 2, 1) != "Z";
}

// The limit kills the run's whole process group: a grandchild left holding
// the outputs dies with it, whether its parent runs on or has already ended,
// and the run returns.
TEST(Prober, StalledRunWithAGrandchildHoldingTheOutputsIsKilledWhole) {
  struct Case {
    const char* name;
    const char* parent_then;
  } cases[] = {{"parent runs on", "exec sleep 600\n"}, {"parent has ended", "exit 0\n"}};
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    // The script starts a sleep in the background, which inherits its outputs, and notes the
    // sleep's pid. It then either becomes a sleep itself or ends. In the second case the direct
    // child is gone, but the outputs stay open, so the run cannot finish by reading to their end.
    std::string program = dir.Write(
        "ffprobe", std::string("#!/bin/sh\nsleep 600 &\necho $! >\"$(dirname \"$0\")/grandchild\"\n") + c.parent_then);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // The limit must leave the script time to write down the pid, or the checks below would have
    // no process to look for.
    CommandRunner run = MakeProbeCommand(program, milliseconds(2000));
    // Runs on another thread so that this one can give up on it. The script never reads a video,
    // so -1 is passed for the descriptor.
    auto done = std::async(std::launch::async, [&] { return run(util::Context::Background(), -1); });
    // Gives 0 while the file is missing or still empty.
    auto grandchild = [&] {
      pid_t pid = 0;
      std::ifstream(dir.path() + "/grandchild") >> pid;
      return pid;
    };
    // Only a guard against hanging the suite: a run that never returns is
    // a failure, and its grandchild is killed here so that it can return.
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the run did not return";
      // The check for a positive pid is vital: kill with pid 0 would signal the test's own process
      // group.
      if (pid_t pid = grandchild(); pid > 0) kill(pid, SIGKILL);
    }
    ProcessOutput out = done.get();
    EXPECT_TRUE(!out.status && out.status.error().Is(kErrProbeStalled)) << c.name;
    pid_t pid = grandchild();
    ASSERT_GT(pid, 0) << c.name;
    // The kill is sent before the run returns; the grandchild's exit may
    // still be under way.
    EXPECT_TRUE(testsupport::Eventually([&] { return !Running(pid); })) << c.name;
    EXPECT_TRUE(NoChildLeft()) << c.name;
  }
}

// A run that throws gives its turn back: after as many throwing runs as
// there are turns, a real run still gets one instead of waiting for ever.
TEST(Prober, ARunThatThrowsGivesItsTurnBack) {
  // The third argument replaces the function that starts the process, so the exception comes from
  // inside the run, after the runner has been entered. The program's path is never used.
  CommandRunner throwing = MakeProbeCommand(std::string("/any/ffprobe"), kGenerous,
                                            [](const util::Context&, std::string_view, const std::vector<std::string>&,
                                               int) -> ProcessOutput { throw std::runtime_error("launch failed"); });
  // The calls come one after another, so if each kept its turn, the last of them would take the
  // final one.
  for (int i = 0; i < MaxConcurrentProbes(); ++i) {
    EXPECT_THROW(throwing(util::Context::Background(), -1), std::runtime_error);
  }
  // The deadline turns a lost turn into a failed run after a minute instead of a test that hangs.
  auto [ctx, cancel] = util::WithTimeout(util::Context::Background(), kGenerous);
  // This runner is a separate one, so it can be starved by the calls above just when turns are
  // shared between runners.
  ProcessOutput run =
      MakeProbeCommand(FFProbeProgram(), kGenerous)(ctx, Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  EXPECT_TRUE(run.status) << run.status.error().message();
}

// Runs of ffprobe over their turns wait for one: a program that notes how
// many of its runs are under way never sees more than the turns.
TEST(Prober, RunsAtOnceStayWithinTheTurns) {
  testsupport::TempDir dir;
  // The script makes its folder before it counts, so a run always sees itself. The short sleep
  // makes runs overlap. The folder is removed while the script is still running, and so before its
  // turn can pass on; otherwise a successor might count a run that had already ended.
  std::string counting = dir.Write("ffprobe",
                                   "#!/bin/sh\nd=$(dirname \"$0\")\nmkdir \"$d/run.$$\"\n"
                                   "ls \"$d\" | grep -c '^run\\.' >>\"$d/counts\"\nsleep 0.2\nrmdir \"$d/run.$$\"\n"
                                   "echo '{}'\n");
  ASSERT_EQ(chmod(counting.c_str(), 0755), 0);
  CommandRunner run = MakeProbeCommand(counting, kGenerous);
  // Three times as many callers as turns, so that most have to queue.
  const int runs = 3 * MaxConcurrentProbes();
  std::vector<std::thread> callers;
  for (int i = 0; i < runs; ++i) {
    // The threads share one runner and refer to this test's variables, so they must be joined
    // before it returns.
    callers.emplace_back([&] { EXPECT_TRUE(run(util::Context::Background(), -1).status); });
  }
  for (std::thread& caller : callers) caller.join();
  std::ifstream counts(dir.path() + "/counts");
  int seen = 0, most = 0;
  for (int count; counts >> count; ++seen) most = std::max(most, count);
  EXPECT_EQ(seen, runs);
  // Shows merely that the script's counting worked. How close the runs come to the upper bound
  // depends on scheduling, so no larger minimum is asked for.
  EXPECT_GE(most, 1);
  EXPECT_LE(most, MaxConcurrentProbes());
}

TEST(Prober, TimeLimitFromEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    // Blanks around a number are accepted, so " 7 " means seven seconds. Zero, a negative number
    // and a word all fall back to the 120 seconds of an unset variable.
    std::chrono::seconds want;
  } cases[] = {{nullptr, std::chrono::seconds(120)}, {"30", std::chrono::seconds(30)},
               {" 7 ", std::chrono::seconds(7)},     {"0", std::chrono::seconds(120)},
               {"-5", std::chrono::seconds(120)},    {"ten", std::chrono::seconds(120)}};
  for (const Case& c : cases) {
    if (c.value) {
      setenv("ZEQ_MOVIE_PROBE_TIMEOUT_SECONDS", c.value, 1);
    } else {
      unsetenv("ZEQ_MOVIE_PROBE_TIMEOUT_SECONDS");
    }
    EXPECT_EQ(ProbeTimeoutFromEnv(), c.want) << (c.value ? c.value : "unset");
  }
  // A value left behind would be seen by later calls in the same process.
  unsetenv("ZEQ_MOVIE_PROBE_TIMEOUT_SECONDS");
}

// A video made with ffmpeg from `args` into `dir`.
std::string MakeVideo(const testsupport::TempDir& dir, const std::string& name, std::vector<std::string> args) {
  std::string out = dir.path() + "/" + name;
  std::vector<std::string> argv = {"-hide_banner", "-loglevel", "error",
                                   "-nostdin",     "-y",        "-f",
                                   "lavfi",        "-i",        "testsrc2=size=320x240:rate=25:duration=1"};
  // The added arguments follow the input, so ffmpeg applies them to the output, unless they name a
  // further input with another "-i". The output path has to come last.
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out);
  auto run = testsupport::RunTool("ffmpeg", argv);
  // An ASSERT cannot be used in a function that returns a value. After a failure the path is
  // returned all the same, and the caller's probe then fails too.
  EXPECT_TRUE(run.ok()) << run.Summary() << "\n" << run.err;
  return out;
}

TEST(Prober, DeepGrayHevcAndCoverPicture) {
  testsupport::TempDir dir;
  auto gray =
      Probe(util::Context::Background(), Opened(MakeVideo(dir, "gray10.mkv",
                                                          {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt",
                                                           "gray10le", "-x265-params", "log-level=error"}))
                                             .get());
  ASSERT_TRUE(gray.has_value()) << gray.error().message();
  ASSERT_EQ(gray->VideoTracks.size(), 1u);
  EXPECT_EQ(gray->VideoTracks[0].ColorDepth, 10);

  // The second input becomes a single-frame stream marked as an attached picture. ffprobe lists it
  // as a video stream as well, so the test needs the prober to leave it out and keep just the h264
  // track.
  auto covered = Probe(util::Context::Background(), Opened(MakeVideo(dir, "covered.mp4",
                                                                     {"-f",
                                                                      "lavfi",
                                                                      "-i",
                                                                      "color=c=red:size=300x450:duration=1",
                                                                      "-map",
                                                                      "0:v",
                                                                      "-map",
                                                                      "1:v",
                                                                      "-c:v:0",
                                                                      "libx264",
                                                                      "-preset",
                                                                      "ultrafast",
                                                                      "-pix_fmt",
                                                                      "yuv420p",
                                                                      "-c:v:1",
                                                                      "mjpeg",
                                                                      "-frames:v:1",
                                                                      "1",
                                                                      "-disposition:v:1",
                                                                      "attached_pic"}))
                                                        .get());
  ASSERT_TRUE(covered.has_value()) << covered.error().message();
  ASSERT_EQ(covered->VideoTracks.size(), 1u);
  EXPECT_EQ(covered->VideoTracks[0].Format, "h264");
}

// ffprobe reads the video from its descriptor, where no name gives the
// container away: each container the scanner takes is read from /dev/fd/3
// exactly as it was from its path.
TEST(Prober, DescriptorProbesEveryContainerAsThePathDid) {
  testsupport::TempDir dir;
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video"};
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  // Rows with "-f" name the container themselves, where the file's ending would not lead ffmpeg to
  // it. DV allows few fixed picture sizes and rates, so its rows scale the 320x240 source to
  // 720x576 at 25 frames a second.
  const Case cases[] = {
      {"a.mkv", h264},
      {"a.mpv", {"-f", "matroska", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}},
      {"a.webm", {"-c:v", "libvpx"}},
      {"a.mp4", h264},
      {"a.m4v", h264},
      {"a.mov", h264},
      {"a.qt", {"-f", "mov", "-c:v", "mpeg4"}},
      {"a.avi", {"-c:v", "mpeg4"}},
      {"a.ts", mpeg2},
      {"a.m2ts", h264},
      {"a.mpg", {"-c:v", "mpeg1video"}},
      {"a.mpeg", mpeg2},
      {"a.m1v", {"-c:v", "mpeg1video"}},
      {"a.m2v", mpeg2},
      {"a.flv", {"-c:v", "flv"}},
      {"a.wmv", {"-c:v", "wmv2"}},
      {"a.wm", {"-f", "asf", "-c:v", "msmpeg4"}},
      {"a.ogv", {"-c:v", "libtheora"}},
      {"a.dv", {"-vf", "scale=720:576,fps=25", "-pix_fmt", "yuv420p", "-c:v", "dvvideo"}},
      {"a.dif", {"-f", "dv", "-vf", "scale=720:576,fps=25", "-pix_fmt", "yuv420p", "-c:v", "dvvideo"}},
      {"a.rmvb", {"-f", "rm", "-c:v", "rv20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = MakeVideo(dir, c.name, c.args);
    util::UniqueFd video = Opened(path);
    // The same ffprobe with the same options, given the path instead.
    Prober by_path(
        MakeProbeCommand(FFProbeProgram(), kGenerous,
                         [&](const util::Context& ctx, std::string_view program, std::vector<std::string> args, int) {
                           // The runner puts the video's name last, so replacing that argument
                           // leaves all options as they were. The list is taken by value, and the
                           // change stays within this call.
                           args.back() = path;
                           return RunProcess(ctx, program, args);
                         }),
        WaitProbeRetry);
    // The prober examines the descriptor before running, so it still needs a valid one although
    // ffprobe is given the path.
    auto named = by_path.Probe(util::Context::Background(), video.get());
    auto opened = Probe(util::Context::Background(), video.get());
    ASSERT_TRUE(named.has_value()) << named.error().message();
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // Without this, two equal refusals would pass the comparison below.
    EXPECT_TRUE(named->CanPlay) << util::DumpJson(*named);
    EXPECT_EQ(util::DumpJson(*opened), util::DumpJson(*named));
  }
}

TEST(Prober, RecoveryAfterRetryIsLogged) {
  auto capture = std::make_shared<logging::CaptureHook>();
  auto logger = logging::MainLogger();
  logger->AddHook(capture);
  auto saved_level = logger->level();
  // Lowered so that records of debug level also reach the capture.
  logger->SetLevel(logging::Level::kDebug);

  int runs = 0;
  Recorder rec;
  // Two failures with a retryable reason, then a report: the third run succeeds. The report has no
  // format section, and a video stream with a size is enough to be playable.
  Prober prober = rec.MakeProber([&](const util::Context&, int) {
    if (++runs < 3) return ProcessOutput{"", "/m/a.mkv: Input/output error\n", util::Fail("exit status 1")};
    return ProcessOutput{R"({"streams":[{"codec_type":"video","width":4,"height":4}]})", "", {}};
  });
  auto info = prober.Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  // Restored before the first ASSERT, which could return early and leave the other tests at debug
  // level.
  logger->SetLevel(saved_level);
  ASSERT_TRUE(info.has_value()) << info.error().message();
  EXPECT_TRUE(info->CanPlay);
  EXPECT_EQ(rec.waits.size(), 2u);
  std::vector<std::string> messages;
  for (const auto& r : capture->records()) messages.push_back(r.message);
  // The whole list is compared: the two failures leave no records of their own, and attempts
  // counts the successful run too.
  EXPECT_EQ(messages, std::vector<std::string>{"ffprobe retry recovered: attempts=3"});
}

TEST(Prober, UndecodableReportIsNotRetried) {
  Recorder rec;
  Prober prober = rec.MakeProber([](const util::Context&, int) {
    // Well-formed JSON from a run that succeeded, but the duration is not a number. The fault lies
    // in decoding and not in the run, so it is not tried again.
    return ProcessOutput{R"({"format":{"duration":"soon"}})", "", {}};
  });
  auto info = prober.Probe(util::Context::Background(), Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  EXPECT_TRUE(info.error().message().starts_with("video probe failed: json: ")) << info.error().message();
  EXPECT_EQ(rec.runs, 1);
}

TEST(Prober, CancellingDuringAWaitEndsAtOnce) {
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  // Holds the canceller back until the prober has come to its first wait, so the cancellation
  // cannot hit the run before it. The latch allows one count, which fits because the cancelled
  // wait must end the probe.
  std::latch waiting(1);
  Prober prober(
      [](const util::Context&, int) {
        return ProcessOutput{"", "a: Connection reset by peer", util::Fail("exit status 1")};
      },
      [&](const util::Context& wait_ctx, milliseconds d) {
        waiting.count_down();
        return WaitProbeRetry(wait_ctx, d);
      });
  // The thread gets its own copy of cancel and is joined before the latch goes out of scope.
  std::thread canceller([&, cancel = cancel] {
    waiting.wait();
    cancel();
  });
  auto info = prober.Probe(ctx, Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  canceller.join();
  // The cancellation replaces the reason of the last run: "Connection reset by peer" does not
  // appear in the text.
  EXPECT_EQ(info.error().message(), "video probe failed: context canceled");
  EXPECT_TRUE(info.error().Is(util::kErrCanceled));
}

TEST(Prober, CancellingWhileFfprobeBlocksKillsIt) {
  testsupport::TempDir dir;
  std::string fifo = dir.path() + "/blocking.mkv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  // ffprobe blocks opening a FIFO nobody writes to; the prober itself refuses
  // FIFOs, so the runner is handed it in place of a regular file. O_PATH
  // holds the FIFO without being its reader.
  util::UniqueFd blocking = Opened(fifo, O_PATH);
  Recorder rec;
  Prober prober = rec.MakeProber(
      [&](const util::Context& run_ctx, int) { return DefaultRunProbeCommand(run_ctx, blocking.get()); });
  std::thread canceller([&, cancel = cancel] {
    // Opening for writing blocks until there is a reader, so the cancellation comes after ffprobe
    // has started. The writer stays open until after cancel(), so ffprobe cannot see the end of
    // its input first and finish by itself.
    std::ofstream writer(fifo);  // opens once ffprobe has opened the FIFO
    cancel();
  });
  // The regular file gets past the prober's own check; the runner above ignores it and hands
  // ffprobe the FIFO.
  auto info = prober.Probe(ctx, Opened(testsupport::TestVideo("sdr_h264.mp4")).get());
  canceller.join();
  EXPECT_EQ(info.error().message(), "video probe failed: context canceled");
  EXPECT_TRUE(info.error().Is(util::kErrCanceled));
  // A cancelled run is not repeated, and the process it started must have been reaped by the time
  // the probe returns.
  EXPECT_EQ(rec.runs, 1);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace prober_test_cc
}  // namespace
}  // namespace mediaprobe::ffprobe
