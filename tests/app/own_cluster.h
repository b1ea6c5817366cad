#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/account_copy.h"
#include "support/temp_dir.h"

namespace app::testing {

// A PostgreSQL cluster of one test alone, so that it can be stopped and
// started again without touching the cluster every test binary shares.
// Given an account name (the test runs as root), the cluster is that
// account's own, made by a copy of scripts/pg-local the account may reach.
class OwnCluster {
 public:
  explicit OwnCluster(const std::string& account = "") {
    script_ = std::string(ZEQ_TEST_DATA_DIR) + "/../../scripts/pg-local";
    // Outside the private temporary folder: the server may run as another user.
    char pattern[] = "/tmp/zeq-own-pg-XXXXXX";
    cluster_ = mkdtemp(pattern);
    if (!account.empty()) {
      copy_ = std::make_unique<AccountCopy>(script_);
      unusable_ = copy_->WhyNotRunnableBy(account);
      if (!unusable_.empty()) return;
      script_ = "cd / && runuser -u " + account + " -- " + copy_->path();
      if (std::system(("chown " + account + " " + cluster_).c_str()) != 0) return;
    }
    started_ = Start();
    std::ifstream in(dir_.path() + "/dsn");
    std::getline(in, dsn_);
  }
  ~OwnCluster() {
    if (unusable_.empty()) Stop();
    std::filesystem::remove_all(cluster_);
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // Starts the cluster again where it was: same data, same address.
  bool Start() { return std::system((script_ + " start " + cluster_ + " > " + dir_.path() + "/dsn").c_str()) == 0; }
  void Stop() { (void)std::system((script_ + " stop " + cluster_).c_str()); }
  bool started() const { return started_; }
  // Why the account cannot run a cluster here; empty when it can.
  const std::string& unusable() const { return unusable_; }
  const std::string& dsn() const { return dsn_; }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<AccountCopy> copy_;
  std::string script_;
  std::string cluster_;
  std::string dsn_;
  std::string unusable_;
  bool started_ = false;
};

}  // namespace app::testing
