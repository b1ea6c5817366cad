#include "app/tool/port.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace app::tool {
namespace {

constexpr char kListenState[] = "0A";

// Inodes of the listening sockets on `port` in one /proc/net table.
util::Status ListeningInodes(const std::string& table, int port, std::set<std::string>* inodes) {
  std::ifstream in(table);
  if (!in) {
    if (errno == ENOENT) return util::Ok();  // no IPv6 on this host
    return util::Fail("open " + table + ": " + std::strerror(errno));
  }
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields = util::Fields(line);
    if (fields.size() < 10) continue;
    std::string_view local = fields[1];
    size_t colon = local.rfind(':');
    if (colon == std::string_view::npos) continue;
    int local_port = static_cast<int>(std::strtol(std::string(local.substr(colon + 1)).c_str(), nullptr, 16));
    if (local_port == port && fields[3] == kListenState) inodes->insert(std::string(fields[9]));
  }
  return util::Ok();
}

pid_t OwnerOf(const std::set<std::string>& inodes) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t owner = 0;
  while (dirent* entry = readdir(proc)) {
    auto pid = util::ParseInt(entry->d_name);
    if (!pid || *pid <= 0) continue;
    std::string fd_dir = "/proc/" + std::string(entry->d_name) + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (fds == nullptr) continue;
    while (dirent* fd = readdir(fds)) {
      char target[128];
      ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof(target) - 1);
      if (n <= 0) continue;
      std::string_view link(target, n);
      if (link.starts_with("socket:[") && link.ends_with("]") &&
          inodes.contains(std::string(link.substr(8, link.size() - 9)))) {
        owner = *pid;
        break;
      }
    }
    closedir(fds);
    if (owner != 0) break;
  }
  closedir(proc);
  return owner;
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

// Waits until `pid` no longer holds the port.
bool WaitForRelease(int port, pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto owner = CheckPortInUse(port);
    if (owner && *owner != pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

util::Result<pid_t> CheckPortInUse(int port) {
  std::set<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (auto listed = ListeningInodes(table, port, &inodes); !listed) {
      return util::FailWrap("获取网络连接信息失败", listed.error());
    }
  }
  if (inodes.empty()) return 0;
  return OwnerOf(inodes);
}

util::Status CheckAndKillPort(int port) {
  auto owner = CheckPortInUse(port);
  if (!owner) return util::FailWrap("检查端口占用失败", owner.error());
  pid_t pid = *owner;
  if (pid == 0) return util::Ok();
  std::string self = Executable("self");
  if (self.empty() || Executable(std::to_string(pid)) != self) {
    return util::Fail("端口 " + std::to_string(port) + " 已被其他程序占用 (pid " + std::to_string(pid) + ")");
  }
  if (kill(pid, SIGTERM) != 0) return util::FailWrap("终止进程失败", util::Error(std::strerror(errno)));
  if (!WaitForRelease(port, pid, std::chrono::seconds(3))) {
    if (kill(pid, SIGKILL) != 0 && errno != ESRCH) {
      return util::FailWrap("终止进程失败", util::Error(std::strerror(errno)));
    }
    WaitForRelease(port, pid, std::chrono::seconds(2));
  }
  logging::eventlog::Warn(logging::GetInstance(), "已终止占用端口的旧进程",
                          {logging::eventlog::Field("端口", port), logging::eventlog::Field("进程ID", pid)});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return util::Ok();
}

}  // namespace app::tool
