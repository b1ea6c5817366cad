/*
 * Runs the settings command service against the migrated test database, with a recording trigger
 * in place of the library refresh. Each call goes through the service to a real store. The tests
 * then compare the result handed back, the row left in user_settings and, where a refresh matters,
 * the user ids the trigger was asked for. All tests share one database pool, so each uses a user
 * id of its own; the first relies on its user having no stored language yet.
 */
#include "settings/command/service.h"
#include "settings/settings_fixture.h"

namespace settings::command {
namespace {
namespace command_test_cc {

// Records the refreshes asked for and answers with a set result.
class RecordingTrigger : public LibraryLanguageRefreshTrigger {
 public:
  util::Status TriggerLibraryLanguageRefresh(const std::string& uid) override {
    asked.push_back(uid);
    return answer;
  }
  std::vector<std::string> asked;
  util::Status answer = util::Ok();
};

TEST(Command, RefreshOnlyWhenTheLanguageChanges) {
  auto store = std::make_shared<store::Store>(testing::MigratedPool());
  auto trigger = std::make_shared<RecordingTrigger>();
  Service service(store, trigger);

  auto first = service.UpdateTMDBLanguage("cmd-user", " en-US ");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Previous, "zh-CN");
  EXPECT_EQ(first->Stored.TMDBLanguage, "en-US");
  EXPECT_EQ(trigger->asked, std::vector<std::string>{"cmd-user"});

  // The second call stores the same language again. It must still move updated_at, so the write
  // happens although no refresh is asked for and the trigger's count stays at 1.
  auto before = testing::MigratedPool()->Exec("SELECT updated_at FROM user_settings WHERE user_id = $1", {"cmd-user"});
  auto same = service.UpdateTMDBLanguage("cmd-user", "en-US");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Previous, "en-US");
  EXPECT_EQ(trigger->asked.size(), 1u);
  auto after = testing::MigratedPool()->Exec("SELECT updated_at FROM user_settings WHERE user_id = $1", {"cmd-user"});
  EXPECT_NE((*before)[0][0].as<std::string>(), (*after)[0][0].as<std::string>());
}

TEST(Command, RefreshOutcomes) {
  auto store = std::make_shared<store::Store>(testing::MigratedPool());
  auto trigger = std::make_shared<RecordingTrigger>();
  Service service(store, trigger);

  // Having no library to scan is no failure of the update: the service reports success for this
  // one trigger error.
  trigger->answer = util::Fail(kErrNoScannableLibraries);
  EXPECT_TRUE(service.UpdateTMDBLanguage("cmd-user-2", "ja-JP"));

  trigger->answer = util::Fail("trigger all scannable language refresh failed: busy");
  auto refused = service.UpdateTMDBLanguage("cmd-user-2", "ko-KR");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "trigger all scannable language refresh failed: busy");
  // The refused refresh does not undo the write: the caller gets the trigger's error, yet the new
  // language is already in the table.
  EXPECT_EQ(testing::StoredLanguage("cmd-user-2"), "ko-KR");

  // The service refuses a blank language, whereas the store underneath would turn it into the
  // default.
  auto blank = service.UpdateTMDBLanguage("cmd-user-2", "   ");
  ASSERT_FALSE(blank);
  EXPECT_TRUE(blank.error().Is(domain::kErrTMDBLanguageRequired));
}

TEST(Command, OnlyLanguageTagsAreStored) {
  auto store = std::make_shared<store::Store>(testing::MigratedPool());
  Service service(store, std::make_shared<RecordingTrigger>());
  ASSERT_TRUE(service.UpdateTMDBLanguage("cmd-user-3", "en-GB"));
  // The explicit length 7 keeps the NUL and the x behind it; without it the string would end at
  // "en-GB" and be accepted. The 36 letters are one more than the longest tag allowed, as the 35
  // accepted below show.
  const std::string refused[] = {
      std::string("en-GB\0x", 7), "en GB", "en_GB", "zh-\xe4\xb8\xad", "en\nGB", std::string(36, 'a'),
      std::string(7 << 20, 'a'),
  };
  for (const std::string& language : refused) {
    auto updated = service.UpdateTMDBLanguage("cmd-user-3", language);
    // Cut to 40 characters so that a failure does not print the 7 MB string.
    ASSERT_FALSE(updated) << language.substr(0, 40);
    EXPECT_TRUE(updated.error().Is(domain::kErrTMDBLanguageInvalid));
  }
  EXPECT_EQ(testing::StoredLanguage("cmd-user-3"), "en-GB");
  EXPECT_TRUE(service.UpdateTMDBLanguage("cmd-user-3", std::string(35, 'a')));
  EXPECT_TRUE(service.UpdateTMDBLanguage("cmd-user-3", "zh-Hant-TW"));
}

TEST(Command, ShouldTriggerComparesNormalisedLanguages) {
  EXPECT_FALSE(shouldTriggerTMDBLanguageRefresh(" en-US", "en-US "));
  // An empty language counts as the default zh-CN, so nothing changes here; a difference in case
  // alone, as in the next check, does count as a change.
  EXPECT_FALSE(shouldTriggerTMDBLanguageRefresh("", "zh-CN"));
  EXPECT_TRUE(shouldTriggerTMDBLanguageRefresh("en-us", "en-US"));
}

}  // namespace command_test_cc
}  // namespace
}  // namespace settings::command
