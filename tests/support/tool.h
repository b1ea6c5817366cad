#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What a tool run by a test (npm, node, ffmpeg, psql, a script) wrote, and
// how its run ended.
struct ToolRun {
  // The command as a shell would take it, for messages.
  std::string command;
  std::string out;
  std::string err;
  // Empty when the tool exited with status 0; else why not: "exit status N",
  // "signal: ...", "timed out after ..." or why it could not start.
  std::string failure;

  bool ok() const { return failure.empty(); }
  // The command, the failure and the tool's own first error line, for a
  // test's message.
  std::string Summary() const;
};

struct ToolOptions {
  // The tool and every process it started are killed past this.
  std::chrono::milliseconds timeout = std::chrono::minutes(5);
  // Set (or replaced) in the tool's environment on top of the test's own.
  std::vector<std::pair<std::string, std::string>> env;
  // The tool's working folder; the test's own when empty.
  std::string cwd;
};

// Runs `program` (looked up on PATH) with `args` and the test's own
// environment, so that what the machine gives a test (certificate
// authorities, proxies, npm's settings, HOME) reaches the tools it runs;
// standard input is /dev/null. Unlike the service's children, whose
// environment stays empty.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options = {});

// Whether a tool succeeded, and its output without its last line ends (or
// why it failed).
std::pair<bool, std::string> RunQuietly(const std::string& program, const std::vector<std::string>& args);

// `word` quoted for a POSIX shell when it needs it.
std::string ShellQuote(const std::string& word);

}  // namespace testsupport
