/*
 * Runs real `sh` commands through RunTool and checks what ToolRun holds afterwards: the output,
 * the failure text, the command as shown and the summary. The cases go from environment, arguments
 * and working folder, through the ways a run can end, to outputs larger than a pipe holds and a
 * timeout that must reach a grandchild. Variables set in the test process are what the tool
 * inherits, so they are unset after the run.
 */
#include "support/tool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace testsupport {
namespace {

// The tool gets the test's environment with the overrides on top, its
// arguments unchanged and the working folder asked for.
TEST(RunTool, TheToolGetsTheTestsEnvironment) {
  setenv("ZEQ_TOOL_SETTING", "from the test", 1);
  setenv("ZEQ_TOOL_REPLACED", "old", 1);
  TempDir dir;
  std::string folder = dir.path() + "/a 'quoted' folder";
  std::filesystem::create_directories(folder);
  // The word after the script becomes $0, so the text with spaces is $1. Its $HOME must come back
  // unexpanded, which shows that no shell reads the arguments on the way.
  ToolRun run = RunTool(
      "sh",
      {"-c", "printf '%s|%s|%s|%s|' \"$ZEQ_TOOL_SETTING\" \"$ZEQ_TOOL_REPLACED\" \"$1\" \"$PWD\"", "sh", "a b $HOME"},
      {.env = {{"ZEQ_TOOL_REPLACED", "new"}}, .cwd = folder});
  unsetenv("ZEQ_TOOL_SETTING");
  unsetenv("ZEQ_TOOL_REPLACED");
  ASSERT_TRUE(run.ok()) << run.Summary() << run.err;
  EXPECT_EQ(run.out, "from the test|new|a b $HOME|" + folder + "|");
  EXPECT_TRUE(run.command.starts_with("cd '" + dir.path() + "/a '\\''quoted'\\'' folder' && sh -c ")) << run.command;
}

TEST(RunTool, Outcomes) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout;
    std::string failure;  // its start
    std::string summary;  // a part of it
  } cases[] = {
      {"sh", {"-c", "echo made; exit 0"}, std::chrono::seconds(30), "", "sh -c 'echo made; exit 0': ok"},
      {"sh",
       {"-c", "echo progress >&2; echo 'npm error code E404' >&2; echo 'npm error 404 Not Found' >&2; exit 1"},
       std::chrono::seconds(30),
       "exit status 1",
       ": exit status 1: npm error code E404"},
      {"sh", {"-c", "kill -TERM $$"}, std::chrono::seconds(30), "signal: Terminated", "signal: Terminated"},
      {"zeq-no-such-tool",
       {},
       std::chrono::seconds(30),
       "cannot start: No such file or directory",
       "zeq-no-such-tool: cannot start"},
      {"sh", {"-c", "sleep 30"}, std::chrono::milliseconds(300), "timed out after 300 ms", "timed out"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.program, c.args, {.timeout = c.timeout});
    // An empty expected start matches any text, so the second condition makes it stand for success
    // only.
    EXPECT_TRUE(run.failure.starts_with(c.failure) && (c.failure.empty() == run.failure.empty()))
        << c.program << ": " << run.failure;
    EXPECT_NE(run.Summary().find(c.summary), std::string::npos) << run.Summary();
  }
}

// Outputs far beyond a pipe's buffer arrive whole, and a timeout ends what
// the tool started as well.
TEST(RunTool, LargeOutputsAndTheToolsOwnChildren) {
  // Each stream carries 188,894 bytes: 88,894 digits and five more characters per line.
  ToolRun big = RunTool("sh", {"-c", "for i in $(seq 20000); do echo out-$i; echo err-$i >&2; done"});
  ASSERT_TRUE(big.ok()) << big.Summary();
  EXPECT_EQ(std::count(big.out.begin(), big.out.end(), '\n'), 20000);
  EXPECT_TRUE(big.err.ends_with("err-20000\n"));

  TempDir dir;
  std::string pid_file = dir.path() + "/pid";
  // The path is $0 in the script, $! is the background sleep, and `wait` keeps the shell alive
  // until the timeout.
  ToolRun slow =
      RunTool("sh", {"-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file}, {.timeout = std::chrono::milliseconds(500)});
  EXPECT_TRUE(slow.failure.starts_with("timed out")) << slow.failure;
  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  // Also keeps 0 away from kill() below, where it would mean the test's own process group.
  ASSERT_GT(grandchild, 0);
  bool gone = false;
  // A killed process still answers kill(pid, 0) until it is reaped, so the check is repeated for
  // some two seconds.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = kill(grandchild, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the tool's own child " << grandchild << " outlived the timeout";
}

}  // namespace
}  // namespace testsupport
