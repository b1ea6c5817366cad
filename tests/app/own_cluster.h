#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/account_copy.h"
#include "support/tool.h"

namespace app::testing {

// A PostgreSQL cluster of one test alone, so that it can be stopped and
// started again without touching the cluster every test binary shares.
// Given an account name (the test runs as root), the cluster is that
// account's own, made by a copy of scripts/pg-local the account may reach.
class OwnCluster {
 public:
  explicit OwnCluster(const std::string& account = "") {
    command_ = {std::string(ZEQ_TEST_DATA_DIR) + "/../../scripts/pg-local"};
    // Outside the private temporary folder: the server may run as another user.
    char pattern[] = "/tmp/zeq-own-pg-XXXXXX";
    cluster_ = mkdtemp(pattern);
    if (!account.empty()) {
      copy_ = std::make_unique<AccountCopy>(command_[0]);
      unusable_ = copy_->WhyNotRunnableBy(account);
      if (!unusable_.empty()) return;
      command_ = {"runuser", "-u", account, "--", copy_->path()};
      if (!testsupport::RunTool("chown", {account, cluster_}).ok()) return;
    }
    started_ = Start();
  }
  ~OwnCluster() {
    if (unusable_.empty()) Stop();
    std::filesystem::remove_all(cluster_);
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // Starts the cluster again where it was: same data, same address.
  bool Start() {
    testsupport::ToolRun run = PgLocal("start");
    EXPECT_TRUE(run.ok()) << run.Summary() << "\n" << run.err;
    if (run.ok()) dsn_ = run.out.substr(0, run.out.find('\n'));
    return run.ok();
  }
  void Stop() { (void)PgLocal("stop"); }
  bool started() const { return started_; }
  // Why the account cannot run a cluster here; empty when it can.
  const std::string& unusable() const { return unusable_; }
  const std::string& dsn() const { return dsn_; }

 private:
  testsupport::ToolRun PgLocal(const std::string& command) const {
    std::vector<std::string> args(command_.begin() + 1, command_.end());
    args.push_back(command);
    args.push_back(cluster_);
    return testsupport::RunTool(command_[0], args, {.cwd = "/"});
  }

  std::unique_ptr<AccountCopy> copy_;
  // The pg-local to run, with what runs it as the account.
  std::vector<std::string> command_;
  std::string cluster_;
  std::string dsn_;
  std::string unusable_;
  bool started_ = false;
};

}  // namespace app::testing
