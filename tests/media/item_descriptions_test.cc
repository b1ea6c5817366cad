#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/row_table.h"
#include "media/domain/media_item.h"
#include "media/domain/media_user_state.h"
#include "media/store/item_row.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::testing {
namespace {
namespace item_descriptions_test_cc {

// Every description of the catalogue's rows is built before the first test,
// as the service builds them before it serves: a fault fails the binary
// here, naming the column, instead of aborting it on a task's thread.
class DescriptionsBuild : public ::testing::Environment {
 public:
  void SetUp() override {
    auto checked = db::CheckDescriptions();
    ASSERT_TRUE(checked) << checked.error().message();
  }
};
::testing::Environment* const descriptions_build = ::testing::AddGlobalTestEnvironment(new DescriptionsBuild);

template <typename T>
std::vector<std::string> ColumnsWithKeys(const db::RowTable<T>& table, const std::set<std::string>& unserialised) {
  std::vector<std::string> columns;
  for (const auto& c : table.columns()) {
    if (!unserialised.contains(c.name)) columns.push_back(c.name);
  }
  return columns;
}

// The keys of a JSON object, each as the column it names.
std::vector<std::string> ColumnsOfKeys(const util::Json& object) {
  std::vector<std::string> columns;
  for (const auto& [key, value] : object.items()) columns.push_back(db::row_internal::ColumnNameOf(key));
  return columns;
}

util::Json Parsed(const std::string& text) { return util::ParseJson(text).value_or(util::Json()); }

// A column is answered under the key it is named for, in the order of the
// row, unless it is one of the few a record keeps to itself: a new column
// without its key in the answers (and so in the MCP schema) fails here.
TEST(ItemDescriptions, EveryColumnButTheUnservedHasItsJsonKeyInRowOrder) {
  using domain::MediaItem;
  using domain::MediaUserState;
  struct Form {
    std::string name;
    util::Json object;
  };
  struct Case {
    std::string record;
    std::vector<std::string> columns;
    std::vector<Form> forms;
  } cases[] = {
      {"item",
       ColumnsWithKeys(store::ItemTable(),
                       {"deleted_at", "file_mod_time", "file_device", "file_inode", "manual_match", "gone_at"}),
       {{"tree", util::Json(MediaItem{})},
        {"text", Parsed(util::WriteJsonText(MediaItem{}))},
        {"schema", util::SchemaOf<MediaItem>()["properties"]}}},
      {"user state",
       ColumnsWithKeys(store::StateTable(), {"last_watched_at", "completed_at", "favorite_at"}),
       {{"tree", util::Json(MediaUserState{})}, {"text", Parsed(util::WriteJsonText(MediaUserState{}))}}},
  };
  for (const auto& c : cases) {
    for (const auto& form : c.forms) {
      EXPECT_EQ(ColumnsOfKeys(form.object), c.columns) << c.record << ", " << form.name;
    }
  }
}

}  // namespace item_descriptions_test_cc
}  // namespace
}  // namespace media::testing
