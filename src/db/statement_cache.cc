#include "db/statement_cache.h"

#include <pqxx/connection_base>
#include <pqxx/prepared_statement>

namespace db {

pqxx::result StatementCache::Exec(pqxx::transaction_base& tx, const std::string& sql,
                                  const std::vector<const char*>& values, bool* by_name) {
  auto params = pqxx::prepare::make_dynamic_params(values);
  auto found = by_sql_.find(sql);
  if (found == by_sql_.end()) {
    entries_.push_front(Entry{sql, ""});
    by_sql_.emplace(entries_.front().sql, entries_.begin());
    if (entries_.size() > capacity_) {
      std::string name = std::move(entries_.back().name);
      by_sql_.erase(entries_.back().sql);
      entries_.pop_back();
      if (!name.empty()) {
        *by_name = true;
        tx.conn().unprepare(name);
      }
    }
    return tx.exec_params(sql, params);
  }
  entries_.splice(entries_.begin(), entries_, found->second);
  Entry& entry = entries_.front();
  if (entry.name.empty()) {
    // Registered before it first runs, so that the library's list of the
    // session's statements and this cache agree whatever the run throws.
    entry.name = "stmt_" + std::to_string(++next_id_);
    tx.conn().prepare(entry.name, sql);
  }
  *by_name = true;
  return tx.exec_prepared(entry.name, params);
}

}  // namespace db
