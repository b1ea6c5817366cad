/*
 * Compares the row descriptions in the code with the tables the migrations really make, so that
 * neither can change without the other. It migrates a test database, reads its columns from the
 * catalogue, and checks both directions: each described column exists with its type, and each
 * existing column and table is described. A migration that adds a column or a table therefore
 * fails here until a description names it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "db/pool.h"
#include "media/store/item_row.h"
#include "media/store/migration_fixups.h"
#include "medialib/store/library_row.h"
#include "settings/store/settings_row.h"
#include "support/postgres.h"

namespace medialib::store {
namespace {
namespace row_tables_test_cc {

// A table's columns by name, each with its type as PostgreSQL names it.
using Columns = std::map<std::string, std::string>;

// Joins both column lists of a description, because the columns in either one exist in the table.
// The result is a plain list and not a map, so a name given twice is still there to be found.
template <typename T>
std::pair<std::string, std::vector<std::pair<std::string, std::string>>> Declared(const db::RowTable<T>& table) {
  std::vector<std::pair<std::string, std::string>> columns;
  for (const auto& c : table.columns()) columns.emplace_back(c.name, c.sql_type);
  for (const auto& c : table.unheld()) columns.emplace_back(c.name, c.sql_type);
  return {table.table(), columns};
}

TEST(RowTables, EachDescriptionNamesEveryColumnOfItsTableAndNoOther) {
  auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(pool) << pool.error().message();
  ASSERT_TRUE(db::RunMigrations(**pool, db::EmbeddedMigrations(), media::store::MigrationFixups()));
  // pg_attribute is joined for its type modifier, which lets format_type write a type in full.
  // Only the current schema is read, which keeps the system's own tables out.
  auto rows = (*pool)->Exec(
      "SELECT c.table_name, c.column_name, format_type(a.atttypid, a.atttypmod) FROM information_schema.columns c "
      "JOIN pg_attribute a ON a.attrelid = (quote_ident(c.table_schema) || '.' || quote_ident(c.table_name))::regclass "
      "AND a.attname = c.column_name WHERE c.table_schema = current_schema()");
  ASSERT_TRUE(rows) << rows.error().message();
  std::map<std::string, Columns> migrated;
  for (const auto& row : *rows) migrated[row[0].c_str()][row[1].c_str()] = row[2].c_str();

  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> descriptions = {
      Declared(media::store::ItemTable()), Declared(media::store::StateTable()), Declared(LibraryTable()),
      Declared(settings::store::SettingsTable())};
  std::set<std::string> described;
  for (const auto& [table, declared] : descriptions) {
    described.insert(table);
    Columns columns;
    for (const auto& [name, sql_type] : declared) {
      // The declared type goes through the server as well, so that two spellings of one type
      // compare equal: int8 and bigint both come back as bigint.
      auto type = (*pool)->Exec("SELECT format_type($1::regtype, NULL)", {sql_type});
      ASSERT_TRUE(type) << table << "." << name << ": " << type.error().message();
      EXPECT_TRUE(columns.emplace(name, (*type)[0][0].c_str()).second) << table << "." << name << " is named twice";
    }
    for (const auto& [name, type] : columns) {
      auto found = migrated[table].find(name);
      // For a table that no migration makes, the index yields an empty map, so each of its
      // described columns is reported here.
      if (found == migrated[table].end()) {
        ADD_FAILURE() << table << "." << name << " is described but no migration makes it";
        continue;
      }
      EXPECT_EQ(type, found->second) << table << "." << name;
    }
    for (const auto& [name, type] : migrated[table]) {
      EXPECT_TRUE(columns.contains(name)) << table << "." << name << " (" << type << ") is not described";
    }
  }
  for (const auto& [table, columns] : migrated) {
    EXPECT_TRUE(described.contains(table)) << "table " << table << " is not described";
  }
}

}  // namespace row_tables_test_cc
}  // namespace
}  // namespace medialib::store
