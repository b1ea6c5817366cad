/*
 * Runs a command-line tool for a test, with a time limit, and turns its end into text. RunTool
 * builds the command for messages and the environment, starts the tool in its own process group
 * with both outputs going to memory files, polls until it ends or the deadline passes, and reads
 * the files last. An empty failure text is the sign of success, on which ToolRun's summary and
 * RunQuietly rely.
 */
#include "support/tool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// The whole of a file written by the tool, from its start.
std::string ReadAll(int fd) {
  // Reads by position because the descriptor shares its offset with the tool's copy, which the
  // writes have moved to the end. A plain read would start there and find nothing.
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) text.append(buf, n);
  return text;
}

// The test's environment with `overrides` set on top.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    bool replaced = false;
    // The "=" makes the whole name count: an override of PATH leaves PATH_INFO=... alone.
    for (const auto& [name, value] : overrides) replaced |= item.starts_with(name + "=");
    if (!replaced) env.emplace_back(item);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// The result points into `words` and ends with the null that exec expects; it holds only while
// `words` lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string Describe(int status) {
  // Status 0 gives an empty text, which ToolRun::ok() takes as success.
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
  return "unexpected child state";
}

// The first line of `err` that reads as the tool's error (npm's "npm ERR!"
// or "npm error", or any line holding "error"); else its last line.
std::string FirstErrorLine(const std::string& err) {
  std::string last;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    // For a last line without a line end this passes the size of `err`, which ends the loop.
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With "progress", "npm error code E404" and "npm error 404 Not Found", the first line is only
    // remembered and the second is returned.
    if (line.find("ERR!") != std::string::npos || strcasestr(line.c_str(), "error") != nullptr) return line;
    last = line;
  }
  return last;
}

}  // namespace

std::pair<bool, std::string> RunQuietly(const std::string& program, const std::vector<std::string>& args) {
  ToolRun run = RunTool(program, args);
  std::string out = run.ok() ? run.out : run.Summary() + "\n" + run.err;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return {run.ok(), out};
}

std::string ShellQuote(const std::string& word) {
  // An empty word needs quotes too, or it would vanish from the command.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "-_./=:@%+,") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so they are closed, an escaped quote is
  // added and they are opened again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ToolRun::Summary() const {
  std::string text = command + ": " + (ok() ? "ok" : failure);
  if (std::string line = FirstErrorLine(err); !ok() && !line.empty()) text += ": " + line;
  return text;
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options) {
  ToolRun run;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  for (const auto& word : argv) run.command += (run.command.empty() ? "" : " ") + ShellQuote(word);
  if (!options.cwd.empty()) run.command = "cd " + ShellQuote(options.cwd) + " && " + run.command;

  // Files in memory rather than pipes: the tool never waits on a reader, and
  // a grandchild that keeps them open cannot hold the run.
  int out = memfd_create("tool-out", MFD_CLOEXEC);
  int err = memfd_create("tool-err", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicates do not inherit the close-on-exec flag, so the tool keeps its two outputs while
  // the original descriptors close.
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  // A group of its own, so that a timeout ends what the tool started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // 0 makes the tool's process id the id of its group, which kill(-pid) below depends on.
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> env = Environment(options.env);
  pid_t pid = 0;
  int code = out < 0 || err < 0
                 ? errno
                 : posix_spawnp(&pid, program.c_str(), &actions, &attr, Pointers(argv).data(), Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (code != 0) {
    run.failure = "cannot start: " + std::string(strerror(code));
  } else {
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    int status = 0;
    pid_t reaped;
    // waitpid gives 0 while the tool runs. It is asked before the clock, so a tool that has ended
    // by the last check is not reported as timed out.
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reaped == 0) {
      // The tool is not reaped yet, so its id cannot have passed to another process. The wait that
      // follows collects it, and its status is dropped in favour of the timeout text.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.failure = "timed out after " + std::to_string(options.timeout.count()) + " ms";
    } else {
      run.failure = reaped < 0 ? std::string("wait: ") + strerror(errno) : Describe(status);
    }
    // Read after a timeout too, so a test can show how far the tool got.
    run.out = ReadAll(out);
    run.err = ReadAll(err);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  return run;
}

}  // namespace testsupport
