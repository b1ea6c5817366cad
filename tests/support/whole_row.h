#pragma once

#include <gtest/gtest.h>

#include "db/row_table.h"

namespace testsupport {

// Fails for each column of `table` whose value in `read` is not the one in
// `want`, and for each column that `want` leaves as a new record has it: a
// row that leaves a column at its default shows nothing of that column.
template <typename T>
void ExpectWholeRow(const db::RowTable<T>& table, const T& want, const T& read) {
  const T empty{};
  for (const auto& c : table.columns()) {
    if (!c.written()) continue;  // the key, and marks that statements of their own set
    EXPECT_NE(c.write(want).text(), c.write(empty).text()) << c.name << " is left at its default";
    EXPECT_EQ(c.write(read).text(), c.write(want).text()) << c.name;
  }
}

}  // namespace testsupport
