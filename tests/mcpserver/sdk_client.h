#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool.h"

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

// Installs the official SDK client of client/ into `dir` with npm ci, run
// with the test's environment and `options`; npm ci runs again only when the
// committed lock file differs from the one last installed in full there.
// Empty when the client is there; else the command, how it failed and npm's
// first error line. Callers that share the folder take turns on its lock.
inline std::string InstallSdkClientInto(const std::filesystem::path& dir,
                                        const testsupport::ToolOptions& options = {}) {
  namespace fs = std::filesystem;
  fs::path source = McpTestDir() / "client";
  fs::create_directories(dir);
  int lock = ::open((dir / ".install-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + dir.string();
  fs::path installed_lock = dir / "installed-package-lock.json";
  std::string wanted = ReadFile(source / "package-lock.json");
  std::string failure;
  if (!fs::exists(installed_lock) || ReadFile(installed_lock) != wanted) {
    fs::remove(installed_lock);
    for (const char* name : {"package.json", "package-lock.json"}) {
      fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
    }
    testsupport::ToolRun npm =
        testsupport::RunTool("npm", {"ci", "--prefix", dir.string(), "--no-audit", "--no-fund"}, options);
    if (npm.ok()) {
      fs::copy_file(source / "package-lock.json", installed_lock, fs::copy_options::overwrite_existing);
    } else {
      failure = npm.Summary();
    }
  }
  ::close(lock);
  return failure;
}

// The official SDK client under the build folder with the given scripts of
// `script_dir` beside it, installed once for all the test binaries that run
// at once. A failed install is one failure of the caller, which says what
// failed; the path is empty then, and the tests that need the client skip.
inline std::filesystem::path InstallSdkClient(const std::filesystem::path& script_dir,
                                              const std::vector<std::string>& scripts) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(ZEQ_BUILD_DIR) / "mcpserver-client";
  if (std::string failure = InstallSdkClientInto(dir); !failure.empty()) {
    ADD_FAILURE() << "the MCP SDK client is not installed: " << failure;
    return {};
  }
  for (const std::string& name : scripts) {
    fs::copy_file(script_dir / name, dir / name, fs::copy_options::overwrite_existing);
  }
  return dir;
}

}  // namespace mcpserver::testing
