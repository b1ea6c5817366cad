#include "mediaprobe/ffprobe/process.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "util/config.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace mediaprobe::ffprobe {
namespace {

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

// The attributes and file actions of a child run: its own process group, no
// blocked signals, standard input from /dev/null, both outputs to their pipes,
// the file handed over, and every other descriptor closed.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;

  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0, or the error number of the step that failed.
  int Prepare(int in_fd, int out_fd, int err_fd, int file) {
    sigset_t none;
    sigemptyset(&none);
    if (int code = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK)) return code;
    if (int code = posix_spawnattr_setpgroup(&attr, 0)) return code;
    if (int code = posix_spawnattr_setsigmask(&attr, &none)) return code;
    if (int code = posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO)) return code;
    if (int code = posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO)) return code;
    if (int code = posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO)) return code;
    if (file < 0) return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The pipes and /dev/null are open in the child as well, one of them
    // perhaps as number 3: the file moves there after the outputs are in
    // place, and dup2 onto the same number clears its close-on-exec flag.
    if (int code = posix_spawn_file_actions_adddup2(&actions, file, kChildFileDescriptor)) return code;
    return posix_spawn_file_actions_addclosefrom_np(&actions, kChildFileDescriptor + 1);
  }
};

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
  for (const std::string& dir : util::Split(util::Env("PATH"), ":")) {
    // An empty or relative entry would run whatever lies in the working folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return util::Fail(
      util::Error(fmt::format("exec: \"{}\": executable file not found in $PATH", name), kErrExecutableNotFound));
}

ProcessOutput RunProcess(const util::Context& ctx, std::string_view program, const std::vector<std::string>& args,
                         int file) {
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
  auto out = MakePipe();
  auto err = MakePipe();
  auto wake = MakePipe(O_NONBLOCK);
  for (auto* p : {&out, &err, &wake}) {
    if (!*p) return fail(p->error());
  }

  // posix_spawn rather than fork: the child shares the parent's memory until
  // it execs, so starting it does not copy the page tables of a large,
  // many-threaded service, and an exec failure comes back as its result.
  SpawnSetup setup;
  if (int code = setup.Prepare(devnull.get(), out->write.get(), err->write.get(), file); code != 0) {
    return fail(util::Error(fmt::format("posix_spawn setup: {}", strerror(code))));
  }
  // The child needs nothing of the service's environment, which holds the
  // TMDB key and the database's address and password.
  char* no_environment[] = {nullptr};
  pid_t pid = 0;
  if (int code = posix_spawn(&pid, path->c_str(), &setup.actions, &setup.attr, argv.data(), no_environment);
      code != 0) {
    return fail(util::Error(fmt::format("fork/exec {}: {}", *path, strerror(code))));
  }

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
