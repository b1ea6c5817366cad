#pragma once

#include <string>

namespace testsupport {

// A fresh database of this test binary on the cluster named by
// ZEQ_TEST_POSTGRES_DSN, created on first use and dropped at exit.
// Without the variable the calling test fails with a clear message.
const std::string& TestDatabaseDSN();
// A second such database on the same cluster, for what one database must
// keep to itself.
const std::string& OtherTestDatabaseDSN();

}  // namespace testsupport
