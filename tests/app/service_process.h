/*
 * Runs the service binary as a child process and lets a test talk to it over HTTP and read what it
 * printed. The constructor forks and returns without waiting, so a test calls WaitReady first, or
 * WaitExit when the start is meant to fail. Exited collects the child's status once and remembers
 * it; WaitFor, WaitExit and the destructor depend on that record. The output lives in a file of
 * the object's own temporary folder and is read anew at each look.
 */
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <httplib.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/account_copy.h"
#include "support/free_port.h"
#include "support/postgres.h"
#include "support/temp_dir.h"

namespace app::testing {

using testsupport::FreePort;

// The origin that tests admit through CORS_ALLOWED_ORIGINS.
inline constexpr char kAllowedOrigin[] = "https://app.example";

inline const httplib::Headers& Identity() {
  static const httplib::Headers headers{{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d1"}};
  return headers;
}

// An account to run a process as: its user and group ids.
struct Account {
  uid_t uid;
  gid_t gid;
};

// The real zeq-movie binary, started with a fresh home, cache folders, its
// own port and the test database; standard output and error go to a file.
// Given an account (the test runs as root), it runs as that account, from a
// copy of the binary that the account may reach.
class ServiceProcess {
 public:
  using Env = std::map<std::string, std::string>;
  // Given `descriptors`, the process may open that many at most.
  explicit ServiceProcess(Env env = {}, int port = 0, std::optional<Account> account = std::nullopt,
                          std::optional<rlim_t> descriptors = std::nullopt)
      : port_(port == 0 ? FreePort() : port) {
    // These are defaults that `env` overrides key by key, and the child gets nothing else from the
    // test's environment. A port belongs in the `port` parameter: a PORT in `env` would not change
    // port_, which Client connects to.
    std::map<std::string, std::string> vars{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOST", "127.0.0.1"},
        {"PORT", std::to_string(port_)},
        {"POSTGRES_DSN", testsupport::TestDatabaseDSN()},
        {"TMDB_API_KEY", "test-key"},
        {"ZEQ_MOVIE_HOME_ROOT", dir_.path() + "/home"},
        {"ZEQ_MOVIE_CACHE_DIR", dir_.path() + "/cache"},
        {"ZEQ_MOVIE_STORAGE_CACHE_DIR", dir_.path() + "/storage"},
        {"ZEQ_MOVIE_TMDB_CACHE_DIR", dir_.path() + "/storage"},
        {"ZEQ_MOVIE_LOG_DIR", dir_.path() + "/log"},
    };
    for (auto& [k, v] : env) vars[k] = v;
    // Read after the merge, so that Client follows a HOST given by the test.
    host_ = vars["HOST"];
    std::string exe = std::string(ZEQ_BUILD_DIR) + "/zeq-movie";
    output_ = dir_.path() + "/output.log";
    if (account) {
      const passwd* pw = getpwuid(account->uid);
      copy_ = std::make_unique<AccountCopy>(exe);
      std::string why = pw == nullptr ? "no account has the uid " + std::to_string(account->uid)
                                      : copy_->WhyNotRunnableBy(pw->pw_name);
      // The child creates its folders in here after it has given up root, so the account must own
      // the directory.
      if (why.empty() && chown(dir_.path().c_str(), account->uid, account->gid) != 0) why = "chown failed";
      if (!why.empty()) {
        std::ofstream(output_) << "not started: " << why << "\n";
        // Marks the object as ended although nothing was started. Otherwise the destructor would
        // call kill with pid_ still -1, which signals every process the test may signal. The
        // reason is left in the output file, where a failing test prints it.
        exited_ = true;
        return;
      }
      exe = copy_->path();
    }
    std::vector<std::string> strings;
    for (auto& [k, v] : vars) strings.push_back(k + "=" + v);
    pid_ = fork();
    if (pid_ == 0) {
      // Opened before the ids change, so the descriptor stays usable whatever the account may
      // write.
      int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      // The user id goes last, because setgroups and setgid need the privileges that setuid gives
      // up.
      if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) _exit(126);
      // Soft and hard limit are set alike, so an unprivileged process cannot raise its own.
      // Without `descriptors` the zeros are never applied.
      const rlimit limit{descriptors.value_or(0), descriptors.value_or(0)};
      if (descriptors && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
      std::vector<char*> envp;
      // The pointers lead into `strings`, which must stay unchanged until execve.
      for (auto& s : strings) envp.push_back(s.data());
      envp.push_back(nullptr);
      char* argv[] = {exe.data(), nullptr};
      execve(exe.c_str(), argv, envp.data());
      // Reached only when execve fails. _exit ends the child without running the test's exit
      // handlers or flushing its copied buffers.
      _exit(127);
    }
  }
  ~ServiceProcess() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      // Waiting collects the killed child and makes sure it is gone before the members, and with
      // them its folder, are destroyed.
      waitpid(pid_, nullptr, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  httplib::Client Client() const {
    httplib::Client client(host_, port_);
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(std::chrono::seconds(15));
    return client;
  }

  // Polls `path` until it answers `status`.
  bool WaitFor(const std::string& path, int status, std::chrono::seconds limit = std::chrono::seconds(30),
               const httplib::Headers& headers = Identity()) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // A process that has died ends the wait at once instead of using up the limit.
      if (Exited()) return false;
      auto res = Client().Get(path, headers);
      if (res && res->status == status) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Up and fully initialised.
  bool WaitReady() { return WaitFor("/", 200); }

  // The exit status once the process ended within `limit`.
  std::optional<int> WaitExit(std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Exited()) return status_;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
  bool Exited() {
    if (exited_) return true;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs. After a success the pid is no longer
    // ours, so exited_ keeps it from being used again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // Death by a signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exited_;
  }
  // Waits until `text` shows in the output.
  bool WaitOutput(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The whole output is searched each time, so text written before the call counts too. The end
    // of the process does not cut this wait short.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Output() const {
    // Until the child has created the file this yields an empty string.
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // Declared first and so destroyed last, after the copy of the binary.
  testsupport::TempDir dir_;
  std::unique_ptr<AccountCopy> copy_;
  std::string host_;
  int port_;
  std::string output_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace app::testing
