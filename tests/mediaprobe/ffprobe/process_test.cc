#include "mediaprobe/ffprobe/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "support/children.h"
#include "support/temp_dir.h"
#include "support/tool.h"
#include "util/unique_fd.h"

namespace mediaprobe::ffprobe {
namespace {
namespace process_test_cc {

using testsupport::NoChildLeft;

TEST(RunProcess, ReadsBothOutputsTogether) {
  // Each output is far beyond a pipe's buffer, written alternately: reading
  // one after the other would block the child for ever.
  auto run = RunProcess(util::Context::Background(), "sh",
                        {"-c", "for i in $(seq 2000); do echo out-line-$i; echo err-line-$i >&2; done; exit 3"});
  EXPECT_EQ(run.status.error().message(), "exit status 3");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2000);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2000);
  EXPECT_TRUE(run.out.ends_with("out-line-2000\n"));
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProcess, ArgumentsReachTheChildUnchanged) {
  auto run = RunProcess(util::Context::Background(), "printf", {"%s|", "a b", "$HOME", "-x", "'q'"});
  ASSERT_TRUE(run.status.has_value()) << run.status.error().message();
  EXPECT_EQ(run.out, "a b|$HOME|-x|'q'|");
}

// The child reads the file it is handed as descriptor 3, holds no other
// descriptor of ours and sees nothing of our environment.
TEST(RunProcess, TheChildGetsTheFileAndNothingElse) {
  testsupport::TempDir dir;
  util::UniqueFd file(::open(dir.Write("video.mkv", "the video").c_str(), O_RDONLY | O_CLOEXEC));
  util::UniqueFd other(::open(dir.Write("other", "x").c_str(), O_RDONLY));  // inheritable
  ASSERT_TRUE(file && other);
  setenv("ZEQ_TEST_SECRET", "Secret13", 1);
  auto run = RunProcess(util::Context::Background(), "sh",
                        {"-c",
                         "cat <&3; echo; for n in 4 5 6 7 8 9 10 11 12; do [ -e /proc/$$/fd/$n ] && echo fd $n; "
                         "done; cat /proc/$$/environ | tr '\\0' '\\n'"},
                        file.get());
  unsetenv("ZEQ_TEST_SECRET");
  ASSERT_TRUE(run.status.has_value()) << run.status.error().message() << run.err;
  EXPECT_TRUE(run.out.starts_with("the video\n")) << run.out;
  EXPECT_EQ(run.out.find("fd "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Secret13"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("PATH="), std::string::npos) << run.out;
  EXPECT_EQ(run.out, "the video\n") << "an empty environment";
}

// A child past one of its bounds fails with the bound's identity; one
// within all of them runs as it would without.
TEST(RunProcess, BoundsOfTheChild) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    ProcessBounds bounds;
    const util::ErrorId* passed;  // none: the run succeeds
  } cases[] = {
      {"within every bound",
       "sh",
       {"-c", "echo ready"},
       {.address_space = 1ULL << 30, .cpu = std::chrono::seconds(5), .output = 1 << 10},
       nullptr},
      {"output", "head", {"-c", "300000", "/dev/zero"}, {.output = 100000}, &kErrOutputBound},
      {"error output", "sh", {"-c", "head -c 300000 /dev/zero >&2"}, {.output = 100000}, &kErrOutputBound},
      {"cpu time", "sh", {"-c", "while :; do :; done"}, {.cpu = std::chrono::seconds(1)}, &kErrCPUBound},
      {"address space", "ffprobe", {"-version"}, {.address_space = 64ULL << 20}, &kErrMemoryBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = RunProcess(util::Context::Background(), c.program, c.args, -1, c.bounds);
    if (c.passed == nullptr) {
      ASSERT_TRUE(run.status) << run.status.error().message();
      EXPECT_EQ(run.out, "ready\n");
      continue;
    }
    ASSERT_FALSE(run.status);
    EXPECT_TRUE(run.status.error().Is(*c.passed)) << run.status.error().message() << " " << run.err.substr(0, 200);
    if (c.bounds.output > 0) {
      EXPECT_LE(run.out.size() + run.err.size(), c.bounds.output);
    }
    EXPECT_TRUE(NoChildLeft());
  }
}

// The service's children see nothing of the environment the service runs
// with; the tools a test runs itself see the test's.
TEST(RunProcess, OnlyATestsOwnToolsGetItsEnvironment) {
  setenv("ZEQ_TEST_SECRET", "Secret13", 1);
  const char* script = "tr '\\0' '\\n' < /proc/$$/environ";
  auto child = RunProcess(util::Context::Background(), "sh", {"-c", script});
  auto tool = testsupport::RunTool("sh", {"-c", script});
  unsetenv("ZEQ_TEST_SECRET");
  EXPECT_EQ(child.out, "") << "a child of the service";
  EXPECT_NE(tool.out.find("ZEQ_TEST_SECRET=Secret13\n"), std::string::npos) << tool.out;
  EXPECT_NE(tool.out.find("PATH="), std::string::npos) << tool.out;
}

// The service blocks its stop signals in every thread and waits for them on
// one; ffprobe still starts with none blocked, so a stop reaches it. The
// child reads its own status: a shell in between blocks every signal while it
// forks, and its status then shows that.
TEST(RunProcess, TheChildStartsWithNoSignalBlocked) {
  ProcessOutput run;
  std::thread([&run] {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    run = RunProcess(util::Context::Background(), "grep", {"^SigBlk:", "/proc/self/status"});
  }).join();
  ASSERT_TRUE(run.status.has_value()) << run.status.error().message() << run.err;
  EXPECT_EQ(run.out, "SigBlk:\t0000000000000000\n");
}

TEST(RunProcess, StartFailures) {
  auto missing = RunProcess(util::Context::Background(), "zeq-no-such-program", {});
  EXPECT_TRUE(missing.status.error().Is(kErrExecutableNotFound));
  EXPECT_EQ(missing.status.error().message(), "exec: \"zeq-no-such-program\": executable file not found in $PATH");

  auto not_executable = RunProcess(util::Context::Background(), "/etc/hostname", {});
  EXPECT_FALSE(not_executable.status.has_value());

  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  cancel();
  auto ended = RunProcess(ctx, "true", {});
  EXPECT_TRUE(ended.status.error().Is(util::kErrCanceled));
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProcess, EndingTheContextKillsAndReapsTheChild) {
  testsupport::TempDir dir;
  std::string ready = dir.path() + "/ready";
  ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
  // A child that keeps its outputs open, and one that closes them and runs on.
  const std::string scripts[] = {"echo started; echo > \"$0\"; exec sleep 600",
                                 "echo started; echo > \"$0\"; exec sleep 600 >&- 2>&-"};
  for (const auto& script : scripts) {
    auto [ctx, cancel] = util::WithCancel(util::Context::Background());
    std::thread canceller([&, cancel = cancel] {
      std::ifstream(ready).get();  // returns once the child has started
      cancel();
    });
    auto run = RunProcess(ctx, "sh", {"-c", script, ready});
    canceller.join();
    EXPECT_TRUE(run.status.error().Is(util::kErrCanceled)) << run.status.error().message();
    EXPECT_EQ(run.out, "started\n");
    EXPECT_TRUE(NoChildLeft());
  }
}

}  // namespace process_test_cc
}  // namespace
}  // namespace mediaprobe::ffprobe
