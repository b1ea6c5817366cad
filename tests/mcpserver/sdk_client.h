#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mediaprobe/ffprobe/process.h"
#include "util/context.h"

namespace mcpserver::testing {

// This folder of the source tree, from whichever test binary.
inline std::filesystem::path McpTestDir() {
  return std::filesystem::path(ZEQ_TEST_DATA_DIR).parent_path() / "mcpserver";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The checked-in answer of tools/list for the service's tools.
inline std::filesystem::path ToolsListGoldenPath() { return McpTestDir() / "testdata" / "tools_list.json"; }

// The official SDK client installed under the build folder with the given
// scripts of `script_dir` beside it. Test binaries run at once share the
// folder, so one installs while the others wait on its lock; npm ci runs
// again only when the committed lock file differs from the one last installed
// in full.
inline std::filesystem::path InstallSdkClient(const std::filesystem::path& script_dir,
                                              const std::vector<std::string>& scripts) {
  namespace fs = std::filesystem;
  fs::path source = McpTestDir() / "client";
  fs::path dir = fs::path(ZEQ_BUILD_DIR) / "mcpserver-client";
  fs::create_directories(dir);
  int lock = ::open((dir / ".install-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << dir;
  fs::path installed_lock = dir / "installed-package-lock.json";
  std::string wanted = ReadFile(source / "package-lock.json");
  bool installed = fs::exists(installed_lock) && ReadFile(installed_lock) == wanted;
  for (const char* name : {"package.json", "package-lock.json"}) {
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  }
  for (const std::string& name : scripts) {
    fs::copy_file(script_dir / name, dir / name, fs::copy_options::overwrite_existing);
  }
  if (!installed) {
    fs::remove(installed_lock);
    auto ctx = util::WithTimeout(util::Context::Background(), std::chrono::minutes(5));
    auto npm =
        mediaprobe::ffprobe::RunProcess(ctx.ctx, "npm", {"ci", "--prefix", dir.string(), "--no-audit", "--no-fund"});
    if (npm.status) {
      fs::copy_file(source / "package-lock.json", installed_lock, fs::copy_options::overwrite_existing);
    } else {
      ADD_FAILURE() << "npm ci failed: " << npm.status.error().message() << "\n" << npm.err;
    }
  }
  if (lock >= 0) ::close(lock);
  return dir;
}

}  // namespace mcpserver::testing
