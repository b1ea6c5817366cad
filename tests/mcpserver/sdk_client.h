#pragma once

#include <gtest/gtest.h>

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
// scripts of `script_dir` beside it; npm ci runs again only when the
// committed lock file changed.
inline std::filesystem::path InstallSdkClient(const std::filesystem::path& script_dir,
                                              const std::vector<std::string>& scripts) {
  namespace fs = std::filesystem;
  fs::path source = McpTestDir() / "client";
  fs::path dir = fs::path(ZEQ_BUILD_DIR) / "mcpserver-client";
  fs::create_directories(dir);
  bool installed = fs::exists(dir / "node_modules/@modelcontextprotocol/sdk/package.json") &&
                   ReadFile(dir / "package-lock.json") == ReadFile(source / "package-lock.json");
  for (const char* name : {"package.json", "package-lock.json"}) {
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  }
  for (const std::string& name : scripts) {
    fs::copy_file(script_dir / name, dir / name, fs::copy_options::overwrite_existing);
  }
  if (!installed) {
    auto ctx = util::WithTimeout(util::Context::Background(), std::chrono::minutes(5));
    auto npm =
        mediaprobe::ffprobe::RunProcess(ctx.ctx, "npm", {"ci", "--prefix", dir.string(), "--no-audit", "--no-fund"});
    if (!npm.status) ADD_FAILURE() << "npm ci failed: " << npm.status.error().message() << "\n" << npm.err;
  }
  return dir;
}

}  // namespace mcpserver::testing
