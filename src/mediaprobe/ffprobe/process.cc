#include "mediaprobe/ffprobe/process.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/config.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace mediaprobe::ffprobe {
namespace {
namespace process_cc {

struct Pipe {
  util::UniqueFd read;
  util::UniqueFd write;
};

util::Result<Pipe> MakePipe(int extra_flags = 0) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | extra_flags) != 0) return util::Fail(fmt::format("pipe: {}", strerror(errno)));
  return Pipe{util::UniqueFd(fds[0]), util::UniqueFd(fds[1])};
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// wait4 without EINTR: the pid once reaped, 0 while it runs (WNOHANG), -1
// on failure.
pid_t WaitChild(pid_t pid, int options, int* status, rusage* usage) {
  pid_t r;
  do {
    r = wait4(pid, status, options, usage);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Reads what is available from `fd` into `sink`; false once the pipe is at
// its end (or broken).
bool Drain(int fd, std::string& sink) {
  std::array<char, 65536> buf;
  ssize_t n = read(fd, buf.data(), buf.size());
  if (n > 0) {
    sink.append(buf.data(), static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// What the child does between clone and exec: its own process group,
// default handlers for the signals the service handles, no blocked signals,
// standard input from /dev/null, both outputs to their pipes, the file
// handed over, every other descriptor closed, and its resource limits. It
// shares the parent's memory until exec (CLONE_VFORK), so it makes system
// calls only; the failed step's error number is left in `error`.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int in_fd, out_fd, err_fd, file;
  ProcessBounds bounds;
  int error = 0;
};

int ChildMain(void* arg) {
  auto* plan = static_cast<ChildPlan*>(arg);
  auto fail = [plan] {
    plan->error = errno;
    _exit(127);
    return 0;
  };
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
  }
  if (setpgid(0, 0) != 0) return fail();
  if (dup2(plan->in_fd, STDIN_FILENO) < 0 || dup2(plan->out_fd, STDOUT_FILENO) < 0 ||
      dup2(plan->err_fd, STDERR_FILENO) < 0) {
    return fail();
  }
  int first_closed = STDERR_FILENO + 1;
  if (plan->file >= 0) {
    // The pipes and /dev/null may hold number 3 too: the file moves there
    // after the outputs are in place.
    if (plan->file == kChildFileDescriptor ? fcntl(plan->file, F_SETFD, 0) != 0
                                           : dup2(plan->file, kChildFileDescriptor) < 0) {
      return fail();
    }
    first_closed = kChildFileDescriptor + 1;
  }
  if (close_range(first_closed, ~0U, 0) != 0) return fail();
  if (plan->bounds.address_space > 0) {
    rlimit limit{plan->bounds.address_space, plan->bounds.address_space};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return fail();
  }
  if (plan->bounds.cpu.count() > 0) {
    // SIGXCPU at the bound, SIGKILL a second later should it be caught.
    const auto seconds = static_cast<rlim_t>(plan->bounds.cpu.count());
    rlimit limit{seconds, seconds + 1};
    if (setrlimit(RLIMIT_CPU, &limit) != 0) return fail();
  }
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return fail();
  execve(plan->path, plan->argv, plan->envp);
  return fail();
}

// Starts the child of `plan`; its pid, or the error number.
util::Result<pid_t> Spawn(ChildPlan& plan) {
  // The child's stack; CLONE_VFORK holds this thread until the child execs
  // or exits.
  constexpr size_t kStackBytes = 64 * 1024;
  std::vector<char> stack(kStackBytes);
  void* top = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(stack.data() + stack.size()) & ~uintptr_t{15});
  // No handler of the service may run on the child's borrowed memory.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t pid = clone(ChildMain, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_errno = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return util::Fail(fmt::format("clone: {}", strerror(clone_errno)));
  if (plan.error == 0) return pid;
  int status = 0;
  WaitChild(pid, 0, &status, nullptr);
  return util::Fail(fmt::format("fork/exec {}: {}", plan.path, strerror(plan.error)));
}

util::Status ExitStatus(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return util::Ok();
    return util::Fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return util::Fail(fmt::format("signal: {}", util::ToLower(strsignal(WTERMSIG(status)))));
  return util::Fail("wait: unexpected child state");
}

// The program's file name, without its folder.
std::string_view ProgramName(std::string_view program) { return program.substr(program.rfind('/') + 1); }

// How a finished run ended, told by the bound it passed if it passed one.
util::Status BoundedExitStatus(std::string_view program, int status, const rusage& usage, std::string_view err,
                               const ProcessBounds& bounds) {
  util::Status exit = ExitStatus(status);
  if (exit) return exit;
  const bool signaled = WIFSIGNALED(status);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (bounds.cpu.count() > 0 && signaled &&
      (WTERMSIG(status) == SIGXCPU ||
       (WTERMSIG(status) == SIGKILL && cpu >= static_cast<double>(bounds.cpu.count())))) {
    return util::Fail(util::Error(fmt::format("{} {} of {} s ({})", ProgramName(program), kErrCPUBound.text,
                                              bounds.cpu.count(), exit.error().message()),
                                  kErrCPUBound));
  }
  const bool no_memory = err.find("Cannot allocate memory") != std::string_view::npos ||
                         err.find("failed to map segment") != std::string_view::npos ||
                         err.find("std::bad_alloc") != std::string_view::npos;
  if (bounds.address_space > 0 && no_memory) {
    return util::Fail(util::Error(fmt::format("{} {} of {} MiB ({})", ProgramName(program), kErrMemoryBound.text,
                                              bounds.address_space >> 20, exit.error().message()),
                                  kErrMemoryBound));
  }
  return exit;
}

}  // namespace process_cc
}  // namespace

util::Result<std::string> LookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  for (const std::string& dir : util::Split(util::Env("PATH"), ":")) {
    // An empty or relative entry would run whatever lies in the working folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + std::string(name);
    if (process_cc::IsExecutableFile(candidate)) return candidate;
  }
  return util::Fail(
      util::Error(fmt::format("exec: \"{}\": executable file not found in $PATH", name), kErrExecutableNotFound));
}

ProcessOutput RunProcess(const util::Context& ctx, std::string_view program, const std::vector<std::string>& args,
                         int file, const ProcessBounds& bounds) {
  ProcessOutput result;
  auto fail = [&](util::Error error) {
    result.status = util::Fail(std::move(error));
    return std::move(result);
  };
  if (auto err = ctx.Err()) return fail(*err);
  auto path = LookPath(program);
  if (!path) return fail(path.error());

  std::vector<std::string> argv_storage;
  argv_storage.emplace_back(program);
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  util::UniqueFd devnull(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devnull.get() < 0) return fail(util::Error(fmt::format("open /dev/null: {}", strerror(errno))));
  auto out = process_cc::MakePipe();
  auto err = process_cc::MakePipe();
  auto wake = process_cc::MakePipe(O_NONBLOCK);
  for (auto* p : {&out, &err, &wake}) {
    if (!*p) return fail(p->error());
  }

  // The child needs nothing of the service's environment, which holds the
  // TMDB key and the database's address and password.
  char* no_environment[] = {nullptr};
  // A clone that shares the parent's memory until it execs rather than a
  // fork: starting it does not copy the page tables of a large, many-threaded
  // service, and an exec failure comes back as its result.
  process_cc::ChildPlan plan{path->c_str(),    argv.data(),      no_environment, devnull.get(),
                             out->write.get(), err->write.get(), file,           bounds};
  auto spawned = process_cc::Spawn(plan);
  if (!spawned) return fail(spawned.error());
  const pid_t pid = *spawned;

  out->write = util::UniqueFd();
  err->write = util::UniqueFd();
  int status = 0;

  int wake_write = wake->write.get();
  util::DoneCallback on_done = ctx.OnDone([wake_write] {
    char byte = 1;
    (void)!write(wake_write, &byte, 1);
  });

  bool killed = false;
  auto kill_child = [&] {
    if (!killed) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    killed = true;
  };
  bool out_open = true;
  bool err_open = true;
  bool overflowed = false;
  while (out_open || err_open) {
    pollfd fds[3] = {{out_open ? out->read.get() : -1, POLLIN, 0},
                     {err_open ? err->read.get() : -1, POLLIN, 0},
                     {killed ? -1 : wake->read.get(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      kill_child();
      break;
    }
    if (fds[0].revents != 0) out_open = process_cc::Drain(fds[0].fd, result.out);
    if (fds[1].revents != 0) err_open = process_cc::Drain(fds[1].fd, result.err);
    if (fds[2].revents != 0) kill_child();
    if (bounds.output > 0 && !overflowed && (result.out.size() > bounds.output || result.err.size() > bounds.output)) {
      overflowed = true;
      kill_child();
    }
  }

  // The child has closed its outputs; it is exiting, or it keeps running
  // without them and still has to end when the context does.
  pid_t reaped = 0;
  rusage usage{};
  while (!killed && (reaped = process_cc::WaitChild(pid, WNOHANG, &status, &usage)) == 0) {
    pollfd wake_fd = {wake->read.get(), POLLIN, 0};
    if (poll(&wake_fd, 1, 10) > 0) kill_child();
  }
  if (killed) reaped = process_cc::WaitChild(pid, 0, &status, &usage);
  int wait_errno = errno;
  on_done.Stop();

  if (killed) {
    if (auto ctx_err = ctx.Err()) return fail(*ctx_err);
  }
  if (reaped != pid) return fail(util::Error(fmt::format("wait: {}", strerror(wait_errno))));
  if (overflowed) {
    result.out.resize(std::min(result.out.size(), bounds.output));
    result.err.resize(std::min(result.err.size(), bounds.output));
    return fail(util::Error(fmt::format("{} {} of {} KiB, killed", process_cc::ProgramName(program),
                                        kErrOutputBound.text, bounds.output >> 10),
                            kErrOutputBound));
  }
  result.status = process_cc::BoundedExitStatus(program, status, usage, result.err, bounds);
  return result;
}

}  // namespace mediaprobe::ffprobe
