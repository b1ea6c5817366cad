/*
 * Runs the service as a separate process for a whole test suite and gives each test a user of its
 * own on it. Two paths lead to the same data: tests store items directly through an operator on
 * the database, then read or change them over HTTP with headers naming the user. The fake TMDB,
 * the temporary folder, the process and the pool are static and built in that order, since the
 * later ones need the earlier. The user id and the operator are made anew in SetUp.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "db/pool.h"
#include "media/command/meta_processor.h"
#include "media/command/operator.h"
#include "media/domain/media_item.h"
#include "media/event/publisher.h"
#include "media/store/store.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app::testing {

// The real service with the fake TMDB, a home and a cache of the test's
// own; the test fills each user's catalogue through an operator of its own
// on the service's database.
class MediaAPITest : public ::testing::Test {
 public:
  // An ASSERT that fails leaves this function early with the remaining pointers still null;
  // deleting a null pointer does nothing, so the teardown still works.
  static void SetUpTestSuite() {
    tmdb_ = new testsupport::FakeTMDB();
    dir_ = new testsupport::TempDir();
    // Set in the test process as well, with the same values as in ServiceEnv, so that code called
    // directly by a test finds the same folders as the service.
    setenv("ZEQ_MOVIE_HOME_ROOT", Root("home").c_str(), 1);
    setenv("ZEQ_MOVIE_CACHE_DIR", Root("cache").c_str(), 1);
    // ServiceEnv reads tmdb_ and dir_, so both have to exist by now.
    service_ = new ServiceProcess(ServiceEnv());
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
    auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
    ASSERT_TRUE(pool) << pool.error().message();
    pool_ = new std::shared_ptr<db::Pool>(*pool);
  }
  static void TearDownTestSuite() {
    // The process goes first, because it runs against the fake TMDB and the folder deleted after
    // it.
    delete service_;
    delete pool_;
    delete tmdb_;
    delete dir_;
  }

 protected:
  void SetUp() override {
    static std::atomic<int> next{0};
    // Process id plus counter, such as u4242-0 and then u4242-1. The counter separates the tests
    // of one run, the process id separates test processes that use the database at the same time.
    user_ = "u" + std::to_string(::getpid()) + "-" + std::to_string(next++);
    op_ = NewOperator(user_);
  }

  // Needs dir_, so it can't be called before SetUpTestSuite has made the folder.
  static std::string Root(const std::string& name) { return dir_->path() + "/" + name; }
  // The environment the suite's service runs with.
  static ServiceProcess::Env ServiceEnv() {
    return {{"TMDB_BASE_URL", tmdb_->BaseURL()},   {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
            {"ZEQ_MOVIE_HOME_ROOT", Root("home")}, {"ZEQ_MOVIE_CACHE_DIR", Root("cache")},
            {"ZEQ_MOVIE_LOG_DIR", Root("log")},    {"ZEQ_MOVIE_OPERATOR_USERS", "ops"}};
  }

  // Designated initializers must follow the order in which the members are declared. Each operator
  // gets a store of its own over the shared pool.
  static std::shared_ptr<media::command::MediaOperator> NewOperator(const std::string& user) {
    return std::make_shared<media::command::MediaOperator>(media::command::MediaOperator{
        .UserID = user,
        .Store = std::make_shared<media::store::Store>(*pool_),
        .MetaProcessor =
            media::command::NewMediaMetaProcessorWithProvidersAndSettingsStore(user, nullptr, nullptr, nullptr),
        .EventPublisher = media::event::NewMediaItemEventPublisher(user),
    });
  }

  // Builds the item in memory for the current user; nothing is stored until Add. For an item of
  // another user, overwrite UserID before adding it.
  media::domain::MediaItem Item(std::string_view type, std::string title, std::string path = "") const {
    media::domain::MediaItem item;
    item.UserID = user_;
    item.ItemType = type;
    item.Title = std::move(title);
    item.Path = std::move(path);
    return item;
  }

  // Stores the items through the operator; returns them with their ids.
  std::vector<media::domain::MediaItem> Add(std::vector<media::domain::MediaItem> items,
                                            media::command::MediaOperator* op = nullptr) {
    // The batch call gets this function's own copy of the list, and the ids are found in that copy
    // afterwards. The caller's items stay without ids, so use the returned ones. A failure is
    // recorded but doesn't stop the test.
    auto stored = (op ? op : op_.get())->CreateMediaBatch(items);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().message());
    return items;
  }
  media::domain::MediaItem Add(media::domain::MediaItem item) { return Add(std::vector{std::move(item)}).front(); }

  // A real one-second video (or the test file named) at the home-relative
  // path of the user.
  std::string PlaceVideo(const std::string& rel, const std::string& source = "sdr_h264.mp4") const {
    // The parts are joined without a separator, so rel must begin with a slash: "/TV/a.mp4" for
    // u4242-0 ends up in home/u4242-0/TV/a.mp4.
    std::filesystem::path full = Root("home") + "/" + user_ + rel;
    std::filesystem::create_directories(full.parent_path());
    std::filesystem::copy_file(testsupport::TestVideo(source), full, std::filesystem::copy_options::overwrite_existing);
    return full.string();
  }

  httplib::Headers As(const std::string& user) const { return {{"X-Wq-User-Id", user}, {"X-Wq-Device-Id", "d1"}}; }
  httplib::Headers Me() const { return As(user_); }

  httplib::Result Get(const std::string& path) const { return service_->Client().Get(path, Me()); }
  // A method not named here is sent as GET. DELETE and GET drop the body, so a test that needs a
  // DELETE with a body must call the client itself.
  httplib::Result Send(const std::string& method, const std::string& path, const std::string& body = "",
                       const httplib::Headers* headers = nullptr) const {
    auto client = service_->Client();
    // The conditional yields a temporary copy, and binding it to a const reference keeps it alive
    // to the end of the function.
    const httplib::Headers& h = headers ? *headers : Me();
    if (method == "POST") return client.Post(path, h, body, "application/json");
    if (method == "PATCH") return client.Patch(path, h, body, "application/json");
    if (method == "PUT") return client.Put(path, h, body, "application/json");
    if (method == "DELETE") return client.Delete(path, h);
    return client.Get(path, h);
  }

  // Needs a request that got an answer, since res is dereferenced at once. Text that isn't JSON
  // marks the test as failed and gives a null value.
  static util::Json Body(const httplib::Result& res) {
    auto parsed = util::ParseJson(res->body);
    EXPECT_TRUE(parsed) << res->body;
    return parsed ? *parsed : util::Json();
  }
  // The detail is pasted in unescaped, so it must not hold quotes or backslashes. "tmdbId is
  // required" ends as "invalid request: tmdbId is required" in the error field.
  static std::string Invalid(const std::string& detail) {
    return R"({"code":400,"message":"","error":"invalid request: )" + detail + "\"}";
  }
  static constexpr char kNotFound[] = R"({"code":404,"message":"","error":"media not found"})";
  static constexpr char kSuccess[] = R"({"code":200,"message":"Success"})";

  // One set of pointers for all suites built on this class; each suite's SetUpTestSuite assigns
  // them again.
  static ServiceProcess* service_;
  static testsupport::FakeTMDB* tmdb_;
  static testsupport::TempDir* dir_;
  static std::shared_ptr<db::Pool>* pool_;
  std::string user_;
  std::shared_ptr<media::command::MediaOperator> op_;
};

// Declared inline so that several test files can include this header without defining the members
// twice.
inline ServiceProcess* MediaAPITest::service_ = nullptr;
inline testsupport::FakeTMDB* MediaAPITest::tmdb_ = nullptr;
inline testsupport::TempDir* MediaAPITest::dir_ = nullptr;
inline std::shared_ptr<db::Pool>* MediaAPITest::pool_ = nullptr;

}  // namespace app::testing
