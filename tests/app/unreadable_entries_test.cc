// A library whose tree holds entries the service cannot read, with the
// service running as an unprivileged account as it does on the platform:
// the real binary, a PostgreSQL cluster of that account, the fake TMDB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/library_calls.h"
#include "app/own_cluster.h"
#include "app/service_process.h"
#include "support/eventually.h"
#include "support/fake_tmdb.h"
#include "support/test_videos.h"
#include "support/tool.h"
#include "util/json.h"

namespace app {
namespace {
namespace unreadable_entries_test_cc {

namespace fs = std::filesystem;
using testing::ServiceProcess;
using testing::User;

constexpr uid_t kNobody = 65534;
constexpr char kUser[] = "u1";

// A folder below /tmp that the unprivileged account owns.
class NobodyDir {
 public:
  NobodyDir() {
    char pattern[] = "/tmp/zeq-nobody-XXXXXX";
    path_ = mkdtemp(pattern);
    chown(path_.c_str(), kNobody, kNobody);
  }
  // rm walks deeper than PATH_MAX; a path-based removal cannot.
  ~NobodyDir() { (void)testsupport::RunTool("rm", {"-rf", path_}); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class UnreadableEntriesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the service as nobody beside a root-owned lost+found";
    // The account's own cluster: only its owner may reach its socket.
    cluster_ = std::make_unique<testing::OwnCluster>("nobody");
    if (!cluster_->unusable().empty()) GTEST_SKIP() << cluster_->unusable();
    ASSERT_TRUE(cluster_->started()) << "the unprivileged account's cluster did not start";
  }
  std::string Home() const { return dir_.path() + "/home/" + kUser; }
  void Video(const std::string& rel) const {
    fs::path target = Home() + rel;
    fs::create_directories(target.parent_path());
    fs::copy_file(testsupport::TestVideo("sdr_h264.mp4"), target, fs::copy_options::overwrite_existing);
  }
  // The folder at `rel` and everything below it belong to the account.
  void GiveAway(const std::string& rel) const {
    lchown((Home() + rel).c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(Home() + rel)) {
      lchown(entry.path().c_str(), kNobody, kNobody);
    }
  }
  std::unique_ptr<ServiceProcess> Start() const {
    ServiceProcess::Env env{{"TMDB_BASE_URL", tmdb_.BaseURL()},
                            {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                            {"POSTGRES_DSN", cluster_->dsn()},
                            {"ZEQ_MOVIE_HOME_ROOT", dir_.path() + "/home"},
                            {"ZEQ_MOVIE_CACHE_DIR", dir_.path() + "/cache"},
                            {"ZEQ_MOVIE_STORAGE_CACHE_DIR", dir_.path() + "/storage"},
                            {"ZEQ_MOVIE_TMDB_CACHE_DIR", dir_.path() + "/storage"},
                            {"ZEQ_MOVIE_LOG_DIR", dir_.path() + "/log"}};
    return std::make_unique<ServiceProcess>(env, 0, testing::Account{kNobody, kNobody});
  }
  util::Json Get(const ServiceProcess& service, const std::string& path) const {
    auto res = service.Client().Get(path, User(kUser));
    if (!res || res->status != 200) return util::Json();
    return util::Json::parse(res->body);
  }
  // Whether the library's items come to be `want` (in path order) with the
  // library idle after its pass.
  bool ItemsBecome(const ServiceProcess& service, const std::vector<std::string>& want) const {
    std::vector<std::string> paths;
    bool done = testsupport::Eventually([&] {
      util::Json library = Get(service, "/medialib")[0];
      if (library["status"] != "Idle") return false;
      util::Json items = Get(service, "/medialib/" + library["id"].dump() + "/items");
      paths.clear();
      for (const auto& item : items["items"]) paths.push_back(item["path"]);
      std::sort(paths.begin(), paths.end());
      return paths == want;
    });
    EXPECT_TRUE(done) << Get(service, "/medialib").dump() << util::Json(paths).dump() << service.Output();
    return done;
  }

  testsupport::FakeTMDB tmdb_;
  NobodyDir dir_;
  std::unique_ptr<testing::OwnCluster> cluster_;
};

TEST_F(UnreadableEntriesE2E, OneBadEntryNeverBlocksTheLibrary) {
  Video("/Movies/Kept/Fight Club (1999).mkv");
  Video("/Movies/Later Locked/Fight Club (1999).mkv");
  Video("/Movies/Gone/Fight Club (1999).mkv");
  fs::create_directories(Home() + "/Movies/Deep");
  GiveAway("/..");
  // A folder below more than PATH_MAX bytes of names, each level made from
  // the one above it.
  const std::string name(200, 'd');
  std::string deep = "/Movies/Deep";
  int level = open((Home() + deep).c_str(), O_PATH | O_DIRECTORY);
  while (Home().size() + deep.size() < PATH_MAX + 200) {
    ASSERT_EQ(mkdirat(level, name.c_str(), 0755), 0);
    ASSERT_EQ(fchownat(level, name.c_str(), kNobody, kNobody, 0), 0);
    int next = openat(level, name.c_str(), O_PATH | O_DIRECTORY);
    close(level);
    level = next;
    deep += "/" + name;
  }
  close(level);
  // The file system's own folder, root's alone.
  fs::create_directories(Home() + "/Movies/lost+found");
  chmod((Home() + "/Movies/lost+found").c_str(), 0700);

  auto service = Start();
  ASSERT_TRUE(service->WaitReady()) << service->Output();
  auto created = service->Client().Post("/medialib", User(kUser), R"({"path":"/Movies"})", "application/json");
  ASSERT_EQ(created->status, 200) << created->body;
  ASSERT_TRUE(ItemsBecome(*service, {"/Movies/Gone/Fight Club (1999).mkv", "/Movies/Kept/Fight Club (1999).mkv",
                                     "/Movies/Later Locked/Fight Club (1999).mkv"}));

  // A film added, a film removed, and a folder with a stored film that the
  // service can no longer read.
  Video("/Movies/New/Fight Club (1999).mkv");
  GiveAway("/Movies/New");
  fs::remove_all(Home() + "/Movies/Gone");  // a folder emptied in place would keep its film
  chown((Home() + "/Movies/Later Locked").c_str(), 0, 0);
  chmod((Home() + "/Movies/Later Locked").c_str(), 0700);
  const std::string id = Get(*service, "/medialib")[0]["id"].dump();
  ASSERT_EQ(service->Client().Post("/medialib/" + id + "/scan", User(kUser), "", "application/json")->status, 200);
  EXPECT_TRUE(ItemsBecome(*service, {"/Movies/Kept/Fight Club (1999).mkv", "/Movies/Later Locked/Fight Club (1999).mkv",
                                     "/Movies/New/Fight Club (1999).mkv"}));

  EXPECT_EQ(Get(*service, "/medialib")[0]["errorMessage"], "");
  // One warning for each entry, naming it inside the home.
  const std::string output = service->Output();
  EXPECT_NE(output.find("路径: /Movies/Later Locked"), std::string::npos) << output;
  EXPECT_NE(output.find("路径: /Movies/Deep/" + name), std::string::npos) << output;
  EXPECT_EQ(output.find("lost+found"), std::string::npos) << output;
  EXPECT_EQ(output.find(dir_.path() + "/home"), std::string::npos) << output;
}

}  // namespace unreadable_entries_test_cc
}  // namespace
}  // namespace app
