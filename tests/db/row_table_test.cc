#include "db/row_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace db {
namespace {
namespace row_table_test_cc {

struct Facts {
  std::string OriginalTitle;
  std::vector<std::string> Genres;
  int64_t EpisodeCount = 0;
  bool Adult = false;

  template <typename F>
  static void Fields(F&& f) {
    f("originalTitle", &Facts::OriginalTitle);
    f("genres", &Facts::Genres);
    f("episodeCount", &Facts::EpisodeCount);
    f("adult", &Facts::Adult);
  }
};

struct Row : Facts {
  int64_t ID = 0;
};

TEST(RowTable, BaseColumnsAreNamedForTheirKeysAndTypedByTheirMembers) {
  RowTable<Row> table;
  table.Key("id", "bigint", &Row::ID).BaseColumns<Facts>();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : table.columns()) got.emplace_back(c.name, c.sql_type);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"id", "bigint"},
                                                                   {"original_title", "text"},
                                                                   {"genres", "jsonb"},
                                                                   {"episode_count", "bigint"},
                                                                   {"adult", "boolean"}}));
  Row row;
  row.OriginalTitle = "Original";
  row.Genres = {"Drama"};
  auto values = table.Values(row);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].value.text(), "Original");
  EXPECT_EQ(values[1].value.text(), R"(["Drama"])");
}

}  // namespace row_table_test_cc
}  // namespace
}  // namespace db
