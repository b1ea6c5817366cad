#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/pool.h"
#include "support/postgres.h"

namespace db::testing {

// A pool on `dsn`, or null with a test failure when it cannot be opened.
inline std::shared_ptr<Pool> OpenPool(const std::string& dsn, PoolOptions options = {}) {
  auto pool = Pool::Open(dsn, options);
  EXPECT_TRUE(pool) << (pool ? "" : pool.error().message());
  return pool ? *pool : nullptr;
}

// A pool on the test database.
inline std::shared_ptr<Pool> OpenPool(PoolOptions options = {}) {
  return OpenPool(testsupport::TestDatabaseDSN(), options);
}

}  // namespace db::testing
