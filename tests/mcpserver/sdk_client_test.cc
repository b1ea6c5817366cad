#include "mcpserver/sdk_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mcpserver/test_server.h"

namespace mcpserver {
namespace {

namespace fs = std::filesystem;
using mediaprobe::ffprobe::RunProcess;

TEST(SdkClientTest, OfficialClientConnectsListsAndCallsTools) {
  fs::path dir = testing::InstallSdkClient(fs::path(ZEQ_TEST_DATA_DIR) / "client", {"client.mjs"});
  testing::TestServer server;
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
  auto ctx = util::WithTimeout(util::Context::Background(), std::chrono::minutes(2));
  auto node = RunProcess(ctx.ctx, "node", {(dir / "client.mjs").string(), url});
  EXPECT_TRUE(node.status) << node.status.error().message() << "\n" << node.out << node.err;
  EXPECT_EQ(node.out, "mcp sdk client: all checks passed\n") << node.err;
}

}  // namespace
}  // namespace mcpserver
