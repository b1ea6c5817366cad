#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mcpserver/test_server.h"
#include "mediaprobe/ffprobe/process.h"

namespace mcpserver {
namespace {

namespace fs = std::filesystem;
using mediaprobe::ffprobe::RunProcess;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The SDK client installed under the build folder; npm ci runs again only
// when the committed lock file changed.
fs::path InstallClient() {
  fs::path source = fs::path(ZEQ_TEST_DATA_DIR) / "client";
  fs::path dir = fs::path(ZEQ_BUILD_DIR) / "mcpserver-client";
  fs::create_directories(dir);
  bool installed = fs::exists(dir / "node_modules/@modelcontextprotocol/sdk/package.json") &&
                   ReadFile(dir / "package-lock.json") == ReadFile(source / "package-lock.json");
  for (const char* name : {"package.json", "package-lock.json", "client.mjs"}) {
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  }
  if (!installed) {
    auto ctx = util::WithTimeout(util::Context::Background(), std::chrono::minutes(5));
    auto npm = RunProcess(ctx.ctx, "npm", {"ci", "--prefix", dir.string(), "--no-audit", "--no-fund"});
    if (!npm.status) ADD_FAILURE() << "npm ci failed: " << npm.status.error().message() << "\n" << npm.err;
  }
  return dir;
}

TEST(SdkClientTest, OfficialClientConnectsListsAndCallsTools) {
  fs::path dir = InstallClient();
  testing::TestServer server;
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
  auto ctx = util::WithTimeout(util::Context::Background(), std::chrono::minutes(2));
  auto node = RunProcess(ctx.ctx, "node", {(dir / "client.mjs").string(), url});
  EXPECT_TRUE(node.status) << node.status.error().message() << "\n" << node.out << node.err;
  EXPECT_EQ(node.out, "mcp sdk client: all checks passed\n") << node.err;
}

}  // namespace
}  // namespace mcpserver
