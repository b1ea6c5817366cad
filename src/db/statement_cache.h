#pragma once

#include <cstdint>
#include <list>
#include <pqxx/result>
#include <pqxx/transaction_base>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace db {

// The statements kept prepared on one connection, keyed by their SQL text,
// so that the server parses and plans a text once per session, not per call.
// A text runs unnamed the first time it is seen and is prepared on its second
// run, so that a text that runs once costs no extra round trip. At most
// `capacity` texts are remembered; the least recently used is forgotten
// first and its statement deallocated. A capacity of 0 prepares nothing.
class StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}

  // Runs `sql` with `values` (nullptr for NULL) in `tx`, a transaction on
  // the connection this cache belongs to, and throws as the library does.
  // `by_name` is set as soon as a statement goes to the server by name (to
  // run or to be deallocated): only then does a missing statement or a
  // changed result type mean that the session lost what the cache holds.
  pqxx::result Exec(pqxx::transaction_base& tx, const std::string& sql, const std::vector<const char*>& values,
                    bool* by_name);

 private:
  struct Entry {
    std::string sql;
    std::string name;  // empty until the statement is prepared
  };

  size_t capacity_;
  uint64_t next_id_ = 0;
  std::list<Entry> entries_;  // the most recently used first
  // Keys view the texts held in entries_.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> by_sql_;
};

}  // namespace db
