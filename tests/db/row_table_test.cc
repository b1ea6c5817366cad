/*
 * Checks how a RowTable turns one description of a struct's columns into column names, SQL types
 * and INSERT or UPDATE texts with their bound parameters. Nothing here needs a database, since the
 * statements are compared as strings. Table() builds the full description once, and Only() derives
 * narrower ones from it, throwing when a name does not fit. Descriptions registered through
 * CheckedAtStart are built when CheckDescriptions runs, which gathers their faults into one error.
 */
#include "db/row_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {
namespace {
namespace row_table_test_cc {

struct Facts {
  std::string OriginalTitle;
  std::vector<std::string> Genres;
  int64_t EpisodeCount = 0;
  bool Adult = false;

  // The order of these calls is the order of the columns in the generated SQL. Each camel-case key
  // becomes a snake-case column, so "episodeCount" turns into episode_count, and the member's type
  // picks the SQL type: int64_t gives bigint, the vector of strings jsonb.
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
  util::SysTime CreatedAt{};
  util::SysTime UpdatedAt{};
  std::string Status;
};

// The description is built on first use and never deleted, so it can be used during static
// initialisation and at exit. BaseColumns places the Facts columns between updated_at and status,
// and "label" is declared without a member to hold it.
const RowTable<Row>& Table() {
  static const auto* table = &(*new RowTable<Row>("rows"))
                                  .Key("id", "bigint", &Row::ID)
                                  .Column("created_at", "timestamptz", &Row::CreatedAt, MadeAt())
                                  .Column("updated_at", "timestamptz", &Row::UpdatedAt, ChangedAt())
                                  .BaseColumns<Facts>()
                                  .Column("status", "text", &Row::Status, EmptyAs("Idle"))
                                  .Unheld("label", "text");
  return *table;
}

TEST(RowTable, BaseColumnsAreNamedForTheirKeysAndTypedByTheirMembers) {
  const RowTable<Row> facts = Table().Only({"original_title", "genres", "episode_count", "adult"});
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : facts.columns()) got.emplace_back(c.name, c.sql_type);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, std::string>>{
                {"original_title", "text"}, {"genres", "jsonb"}, {"episode_count", "bigint"}, {"adult", "boolean"}}));
  EXPECT_THROW(Table().Only({"adult", "label"}), std::invalid_argument);
}

TEST(RowTable, PartialRowsNameTheColumnTheyDoNotHold) {
  struct Case {
    std::vector<std::string_view> names;
    std::string want;
  } cases[] = {
      {{"adult", "label"}, R"(rows holds no column named "label")"},
      {{"genre"}, R"(rows holds no column named "genre")"},
      {{"id", "status", "id"}, R"(rows: the column "id" is named twice)"},
  };
  for (const auto& c : cases) {
    // EXPECT_THROW would check only the exception's type; catching it here lets the message be
    // compared as well.
    try {
      Table().Only(c.names);
      ADD_FAILURE() << c.want;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.want);
    }
  }
}

// Descriptions registered to be built at start-up: one that holds its
// columns and two that do not, as a fault of the code would.
int sound_built = 0;
// The counter is raised inside the static's initialiser, so it counts constructions, not calls.
const RowTable<Row>& Sound() {
  static const auto* table = (++sound_built, new RowTable<Row>(Table().Only({"id", "status"})));
  return *table;
}
// Only() throws here, which leaves the static uninitialised; the exception reaches whoever calls
// the function.
const RowTable<Row>& Unheld() {
  static const auto* table = new RowTable<Row>(Table().Only({"id", "label"}));
  return *table;
}
const RowTable<Row>& Misspelt() {
  static const auto* table = new RowTable<Row>(Table().Only({"stauts"}));
  return *table;
}
// Functions are registered, not tables, so the two faulty ones do not throw before main, where
// nothing could catch them.
const CheckedAtStart checked(Sound, Unheld, Misspelt);

// One fault does not stop the next description from being built: both messages arrive, joined by
// "; " in the order of registration. Calling Sound() afterwards reuses the table already built, so
// the counter stays at 1.
TEST(RowTable, StartUpBuildsEachRegisteredDescriptionAndNamesEveryFault) {
  auto built = CheckDescriptions();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), R"(rows holds no column named "label"; rows holds no column named "stauts")");
  EXPECT_EQ(Sound().size(), 2);
  EXPECT_EQ(sound_built, 1);
}

TEST(RowTable, StatementsFollowEachColumnsWriteRule) {
  // The new row keeps an ID of 0 and unset times: the key is written as DEFAULT and takes no
  // placeholder, so $1 is created_at, bound as NULL for COALESCE to replace with now(). The stored
  // row has ID 7 and a time one second after the epoch, and both are bound as values. UpdateSetSql
  // leaves out episode_count and adult, which are 0 and false in that row, while updated_at is set
  // even when Only() names just genres.
  Row fresh;
  fresh.OriginalTitle = "Original";
  fresh.Genres = {"Drama"};
  Row stored = fresh;
  stored.ID = 7;
  stored.CreatedAt = util::SysTime(std::chrono::seconds(1));
  stored.Status = "Running";
  struct Case {
    std::string name;
    std::function<std::string(Params&)> sql;
    std::string want;
    std::vector<std::optional<std::string>> params;
  } cases[] = {
      {"insert of a new row",
       [&](Params& p) { return Table().InsertSql(std::span(&fresh, 1), BindTo(p)); },
       "INSERT INTO rows (id, created_at, updated_at, original_title, genres, episode_count, adult, status) VALUES "
       "(DEFAULT, COALESCE($1::timestamptz, now()), COALESCE($2::timestamptz, now()), $3::text, $4::jsonb, "
       "$5::bigint, $6::boolean, COALESCE(NULLIF($7::text, ''), 'Idle'))",
       {std::nullopt, std::nullopt, "Original", R"(["Drama"])", "0", "false", ""}},
      {"insert of a row with its key and times",
       [&](Params& p) {
         return Table().Only({"id", "created_at"}).InsertSql(std::span(&stored, 1), BindTo(p));
       },
       "INSERT INTO rows (id, created_at) VALUES ($1::bigint, COALESCE($2::timestamptz, now()))",
       {"7", "1970-01-01T00:00:01Z"}},
      {"update",
       [&](Params& p) { return Table().UpdateSql(stored, BindTo(p)); },
       "UPDATE rows SET created_at = COALESCE($1::timestamptz, created_at), updated_at = now(), original_title = "
       "$2::text, genres = $3::jsonb, episode_count = $4::bigint, adult = $5::boolean, status = "
       "COALESCE(NULLIF($6::text, ''), 'Idle')",
       {"1970-01-01T00:00:01Z", "Original", R"(["Drama"])", "0", "false", "Running"}},
      {"update of the columns a record of changes sets",
       [&](Params& p) { return Table().UpdateSetSql(stored, BindTo(p)); },
       "UPDATE rows SET created_at = COALESCE($1::timestamptz, created_at), updated_at = now(), original_title = "
       "$2::text, genres = $3::jsonb, status = COALESCE(NULLIF($4::text, ''), 'Idle')",
       {"1970-01-01T00:00:01Z", "Original", R"(["Drama"])", "Running"}},
      {"update of some columns, with the time of the change",
       [&](Params& p) { return Table().Only({"genres"}).UpdateSql(stored, BindTo(p)); },
       "UPDATE rows SET genres = $1::jsonb, updated_at = now()",
       {R"(["Drama"])"}},
  };
  for (const auto& c : cases) {
    // Placeholders are numbered by position in this list, so each case starts with an empty one to
    // begin at $1.
    Params params;
    EXPECT_EQ(c.sql(params), c.want) << c.name;
    std::vector<std::optional<std::string>> texts;
    for (const auto& p : params) texts.push_back(p.text());
    EXPECT_EQ(texts, c.params) << c.name;
  }
}

}  // namespace row_table_test_cc
}  // namespace
}  // namespace db
