#include "app/tool/port.h"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/address.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace app::tool {
namespace {
namespace port_cc {

constexpr char kListenState[] = "0A";

// The system calls themselves: the C library's header of this system
// declares them without C linkage.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// One listening TCP socket of the host.
struct Listener {
  http::Address16 address;
  std::string inode;
};

// The address of a /proc/net/tcp* entry: groups of eight hex digits, each a
// 32-bit word of the address in the host's byte order.
std::optional<http::Address16> ProcAddress(std::string_view hex) {
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  http::Address16 out{};
  unsigned char* at = out.data();
  if (hex.size() == 8) {
    out[10] = out[11] = 0xff;
    at += 12;
  }
  for (size_t i = 0; i < hex.size(); i += 8, at += 4) {
    uint32_t word = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 8, word, 16);
    if (ec != std::errc() || end != hex.data() + i + 8) return std::nullopt;
    std::memcpy(at, &word, 4);
  }
  return out;
}

// The listening sockets on `port` in one /proc/net table.
util::Status ListListeners(const std::string& table, int port, std::vector<Listener>* listeners) {
  std::ifstream in(table);
  if (!in) {
    if (errno == ENOENT) return util::Ok();  // no IPv6 on this host
    return util::Fail("open " + table + ": " + std::strerror(errno));
  }
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields = util::Fields(line);
    if (fields.size() < 10 || fields[3] != kListenState) continue;
    std::string_view local = fields[1];
    size_t colon = local.rfind(':');
    if (colon == std::string_view::npos) continue;
    int local_port = static_cast<int>(std::strtol(std::string(local.substr(colon + 1)).c_str(), nullptr, 16));
    auto address = ProcAddress(local.substr(0, colon));
    if (local_port == port && address) listeners->push_back({*address, std::string(fields[9])});
  }
  return util::Ok();
}

util::Result<std::vector<Listener>> Listeners(int port) {
  std::vector<Listener> listeners;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (auto listed = ListListeners(table, port, &listeners); !listed) {
      return util::FailWrap("获取网络连接信息失败", listed.error());
    }
  }
  return listeners;
}

bool HoldsAny(const std::string& pid, const std::set<std::string>& inodes) {
  std::string fd_dir = "/proc/" + pid + "/fd";
  DIR* fds = opendir(fd_dir.c_str());
  if (fds == nullptr) return false;
  bool holds = false;
  while (dirent* fd = readdir(fds)) {
    char target[128];
    ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof(target) - 1);
    if (n <= 0) continue;
    std::string_view link(target, n);
    if (link.starts_with("socket:[") && link.ends_with("]") &&
        inodes.contains(std::string(link.substr(8, link.size() - 9)))) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

pid_t OwnerOf(const std::set<std::string>& inodes) {
  if (inodes.empty()) return 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t owner = 0;
  while (dirent* entry = readdir(proc)) {
    auto pid = util::ParseInt(entry->d_name);
    if (pid && *pid > 0 && HoldsAny(entry->d_name, inodes)) {
      owner = *pid;
      break;
    }
  }
  closedir(proc);
  return owner;
}

// 0.0.0.0 or ::.
bool IsWildcard(const http::Address16& a) {
  http::Address16 any_v4{};
  any_v4[10] = any_v4[11] = 0xff;
  return a == http::Address16{} || a == any_v4;
}

// True when `wildcard` is an any-address that takes `other` too: 0.0.0.0
// takes IPv4, :: takes both (dual stack).
bool Covers(const http::Address16& wildcard, const http::Address16& other) {
  return IsWildcard(wildcard) && (!http::IsMappedV4(wildcard) || http::IsMappedV4(other));
}

// True when binding `own` would collide with a listener on `other`.
bool Conflicts(const http::Address16& own, const http::Address16& other) {
  return own == other || Covers(own, other) || Covers(other, own);
}

// The addresses binding `host` may take: the address it names, or those its
// name resolves to.
std::vector<http::Address16> OwnAddresses(const std::string& host) {
  if (auto parsed = http::ParseAddress(host)) return {*parsed};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  std::vector<http::Address16> out;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    http::Address16 address{};
    if (ai->ai_family == AF_INET) {
      address[10] = address[11] = 0xff;
      std::memcpy(address.data() + 12, &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
    } else if (ai->ai_family == AF_INET6) {
      std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(address);
  }
  freeaddrinfo(found);
  return out;
}

std::string Executable(const std::string& pid) {
  char target[4096];
  ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof(target) - 1);
  if (n <= 0) return "";
  std::string path(target, n);
  // A program rebuilt since it started shows its old file as deleted.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

// The effective user id from /proc/<pid>/status, or none.
std::optional<uid_t> EffectiveUser(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::vector<std::string_view> ids = util::Fields(line);
    if (ids.size() < 3) return std::nullopt;
    auto uid = util::ParseUint64(ids[2]);
    if (!uid) return std::nullopt;
    return static_cast<uid_t>(*uid);
  }
  return std::nullopt;
}

// True once the process behind `pidfd` has ended within `limit`.
bool WaitForExit(int pidfd, std::chrono::milliseconds limit) {
  pollfd ended = {pidfd, POLLIN, 0};
  int r;
  do {
    r = poll(&ended, 1, static_cast<int>(limit.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// A descriptor closed when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

util::Status SignalFailed() { return util::FailWrap("终止进程失败", util::Error(std::strerror(errno))); }

}  // namespace port_cc
}  // namespace

util::Result<pid_t> CheckPortInUse(int port) {
  auto listeners = port_cc::Listeners(port);
  if (!listeners) return util::Fail(listeners.error());
  std::set<std::string> inodes;
  for (const port_cc::Listener& l : *listeners) inodes.insert(l.inode);
  return port_cc::OwnerOf(inodes);
}

util::Status CheckAndKillPort(const std::string& host, int port) {
  auto listeners = port_cc::Listeners(port);
  if (!listeners) return util::FailWrap("检查端口占用失败", listeners.error());
  std::set<std::string> inodes;
  for (const http::Address16& own : port_cc::OwnAddresses(host)) {
    for (const port_cc::Listener& l : *listeners) {
      if (port_cc::Conflicts(own, l.address)) inodes.insert(l.inode);
    }
  }
  pid_t pid = port_cc::OwnerOf(inodes);
  if (pid == 0) return util::Ok();
  port_cc::ScopedFd pidfd(port_cc::PidfdOpen(pid));
  if (pidfd.get() < 0) return errno == ESRCH ? util::Ok() : port_cc::SignalFailed();
  // Read only now that the pidfd holds the process: a signal through it
  // that succeeds shows that the pid was never reused in between.
  std::string id = std::to_string(pid);
  std::string self = port_cc::Executable("self");
  if (!port_cc::HoldsAny(id, inodes) || self.empty() || port_cc::Executable(id) != self ||
      port_cc::EffectiveUser(id) != geteuid()) {
    return util::Fail("端口 " + std::to_string(port) + " 已被其他程序占用 (pid " + id + ")");
  }
  if (port_cc::PidfdSendSignal(pidfd.get(), SIGTERM) != 0) {
    if (errno != ESRCH) return port_cc::SignalFailed();
  } else if (!port_cc::WaitForExit(pidfd.get(), std::chrono::seconds(3))) {
    if (port_cc::PidfdSendSignal(pidfd.get(), SIGKILL) != 0 && errno != ESRCH) return port_cc::SignalFailed();
    port_cc::WaitForExit(pidfd.get(), std::chrono::seconds(2));
  }
  logging::eventlog::Warn(logging::GetInstance(), "已终止占用端口的旧进程",
                          {logging::eventlog::Field("端口", port), logging::eventlog::Field("进程ID", pid)});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return util::Ok();
}

}  // namespace app::tool
