#include "mediaprobe/ffprobe/process.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "util/text.h"

extern char** environ;

namespace mediaprobe::ffprobe {
namespace {

// A file descriptor closed when it goes out of scope.
// Keeps the error paths of the runner free of manual clean-up.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

util::Result<Pipe> MakePipe(int extra_flags = 0) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | extra_flags) != 0) return util::Fail(fmt::format("pipe: {}", strerror(errno)));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// waitpid without EINTR: the pid once reaped, 0 while it runs (WNOHANG), -1
// on failure.
pid_t WaitChild(pid_t pid, int options, int* status) {
  pid_t r;
  do {
    r = waitpid(pid, status, options);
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

util::Status ExitStatus(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return util::Ok();
    return util::Fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return util::Fail(fmt::format("signal: {}", util::ToLower(strsignal(WTERMSIG(status)))));
  return util::Fail("wait: unexpected child state");
}

}  // namespace

util::Result<std::string> LookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* path_env = getenv("PATH");
  for (const std::string& dir : util::Split(path_env ? path_env : "", ":")) {
    // An empty or relative entry would run whatever lies in the working folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return util::Fail(
      util::Error(fmt::format("exec: \"{}\": executable file not found in $PATH", name), kErrExecutableNotFound));
}

ProcessOutput RunProcess(const util::Context& ctx, std::string_view program, const std::vector<std::string>& args) {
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

  Fd devnull(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devnull.get() < 0) return fail(util::Error(fmt::format("open /dev/null: {}", strerror(errno))));
  auto out = MakePipe();
  auto err = MakePipe();
  auto exec_report = MakePipe();
  auto wake = MakePipe(O_NONBLOCK);
  for (auto* p : {&out, &err, &exec_report, &wake}) {
    if (!*p) return fail(p->error());
  }

  pid_t pid = fork();
  if (pid < 0) return fail(util::Error(fmt::format("fork: {}", strerror(errno))));
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setpgid(0, 0);
    dup2(devnull.get(), STDIN_FILENO);
    dup2(out->write.get(), STDOUT_FILENO);
    dup2(err->write.get(), STDERR_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(path->c_str(), argv.data(), environ);
    int code = errno;
    (void)!write(exec_report->write.get(), &code, sizeof code);
    _exit(127);
  }

  // Its own process group, so that a kill reaches anything it started too.
  setpgid(pid, pid);
  out->write.Reset();
  err->write.Reset();
  exec_report->write.Reset();
  int exec_errno = 0;
  ssize_t n;
  do {
    n = read(exec_report->read.get(), &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  int status = 0;
  if (n == sizeof exec_errno) {
    WaitChild(pid, 0, &status);
    return fail(util::Error(fmt::format("fork/exec {}: {}", *path, strerror(exec_errno))));
  }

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
  while (out_open || err_open) {
    pollfd fds[3] = {{out_open ? out->read.get() : -1, POLLIN, 0},
                     {err_open ? err->read.get() : -1, POLLIN, 0},
                     {killed ? -1 : wake->read.get(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      kill_child();
      break;
    }
    if (fds[0].revents != 0) out_open = Drain(fds[0].fd, result.out);
    if (fds[1].revents != 0) err_open = Drain(fds[1].fd, result.err);
    if (fds[2].revents != 0) kill_child();
  }

  // The child has closed its outputs; it is exiting, or it keeps running
  // without them and still has to end when the context does.
  pid_t reaped = 0;
  while (!killed && (reaped = WaitChild(pid, WNOHANG, &status)) == 0) {
    pollfd wake_fd = {wake->read.get(), POLLIN, 0};
    if (poll(&wake_fd, 1, 10) > 0) kill_child();
  }
  if (killed) reaped = WaitChild(pid, 0, &status);
  int wait_errno = errno;
  on_done.Stop();

  if (killed) {
    if (auto ctx_err = ctx.Err()) return fail(*ctx_err);
  }
  if (reaped != pid) return fail(util::Error(fmt::format("wait: {}", strerror(wait_errno))));
  result.status = ExitStatus(status);
  return result;
}

}  // namespace mediaprobe::ffprobe
