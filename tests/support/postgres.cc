/*
 * Creates databases for the running test program and drops them when it exits. Each accessor keeps
 * its database in a function-local static, so the first call creates it and later calls return the
 * same DSN. Without the environment variable that static stays null, and DSNOf then fails every
 * test that asks, not just the first.
 */
#include "support/postgres.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <random>

#include "db/dsn.h"

namespace testsupport {
namespace {

// Turns the process name into a part of a database name: "my-Test" becomes "my_test". Linux keeps
// at most 15 bytes of it, so the full name stays below PostgreSQL's limit of 63.
std::string ProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  std::string out;
  for (char c : name)
    out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_');
  return out.empty() ? "test" : out;
}

struct Database {
  std::string admin_dsn;
  std::string name;
  std::string dsn;

  ~Database() {
    if (name.empty()) return;
    try {
      pqxx::connection conn(*db::ToLibpqConnString(admin_dsn));
      pqxx::nontransaction tx(conn);
      // FORCE ends sessions that are still connected, which would otherwise block the drop.
      tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(name) + " WITH (FORCE)");
    } catch (...) {
    }
  }
};

Database* Create() {
  const char* admin = std::getenv("ZEQ_TEST_POSTGRES_DSN");
  if (admin == nullptr || *admin == '\0') {
    ADD_FAILURE() << "ZEQ_TEST_POSTGRES_DSN is not set: run the tests through scripts/test, or start a cluster "
                     "with scripts/pg-local and export its DSN";
    return nullptr;
  }
  auto* database = new Database{admin, "", ""};
  std::random_device rd;
  std::string name = "t_" + ProgramName() + "_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 100000);
  pqxx::connection conn(*db::ToLibpqConnString(admin));
  // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction.
  pqxx::nontransaction tx(conn);
  tx.exec("CREATE DATABASE " + tx.quote_name(name));
  database->name = name;
  database->dsn = std::string(admin) + " dbname=" + name;
  return database;
}

const std::string& DSNOf(const std::unique_ptr<Database>& database) {
  static const std::string empty;
  if (!database) {
    ADD_FAILURE() << "no test database";
    return empty;
  }
  return database->dsn;
}

}  // namespace

const std::string& TestDatabaseDSN() {
  static std::unique_ptr<Database> database(Create());
  return DSNOf(database);
}

const std::string& OtherTestDatabaseDSN() {
  // A static of its own, so Create runs again and the random suffix sets the two names apart.
  static std::unique_ptr<Database> database(Create());
  return DSNOf(database);
}

}  // namespace testsupport
