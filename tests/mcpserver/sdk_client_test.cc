/*
 * Runs the official SDK client under node against a live test server, and checks what a failed npm
 * install reports. Both tests go through the install helpers, one with the shared build folder and
 * one with a throwaway folder.
 */
#include "mcpserver/sdk_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mcpserver/test_server.h"
#include "support/free_port.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace mcpserver {
namespace {
namespace sdk_client_test_cc {

namespace fs = std::filesystem;
TEST(SdkClientTest, OfficialClientConnectsListsAndCallsTools) {
  fs::path dir = testing::InstallSdkClient(fs::path(ZEQ_TEST_DATA_DIR) / "client", {"client.mjs"});
  // An empty path means the install has already been reported as a failure, so nothing is left to
  // run.
  ASSERT_FALSE(dir.empty());
  testing::TestServer server;
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
  auto node = testsupport::RunTool("node", {(dir / "client.mjs").string(), url}, {.timeout = std::chrono::minutes(2)});
  EXPECT_TRUE(node.ok()) << node.Summary() << "\n" << node.out << node.err;
  // The exact line is compared besides the exit status, so a script that stops early without an
  // error still fails here.
  EXPECT_EQ(node.out, "mcp sdk client: all checks passed\n") << node.err;
}

// npm runs with the test's environment: npm's own settings reach it, and a
// failed install names the command and npm's first error line, once.
TEST(SdkClientTest, AFailedInstallSaysWhatFailed) {
  testsupport::TempDir dir;
  int closed_port = testsupport::FreePort();
  // A new folder has no record of an earlier install, so npm has to run. Its own empty cache
  // forces it to ask the registry, and without retries the refused connection fails at once.
  std::string failure = testing::InstallSdkClientInto(
      fs::path(dir.path()) / "client",
      {.timeout = std::chrono::minutes(2),
       .env = {{"npm_config_registry", "http://127.0.0.1:" + std::to_string(closed_port) + "/"},
               {"npm_config_cache", dir.path() + "/npm-cache"},
               {"npm_config_fetch_retries", "0"},
               {"npm_config_offline", "false"}}});
  EXPECT_NE(failure.find("npm ci --prefix " + testsupport::ShellQuote(dir.path() + "/client") +
                         " --no-audit --no-fund: exit status "),
            std::string::npos)
      << failure;
  // The prefix of npm's error lines depends on the npm version.
  EXPECT_TRUE(failure.find(": npm ERR! ") != std::string::npos || failure.find(": npm error ") != std::string::npos)
      << failure;
  EXPECT_NE(failure.find("ECONNREFUSED"), std::string::npos) << "the registry of the test's environment: " << failure;
  EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "client" / "installed-package-lock.json"));
}

}  // namespace sdk_client_test_cc
}  // namespace
}  // namespace mcpserver
