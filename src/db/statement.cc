/*
 * Runs one SQL statement in the caller's transaction and returns its result or an error value, so
 * that library exceptions stop here. Parameters are checked before anything is sent, and the run
 * is timed around the library call. Failures and slow runs then meet at the end, where they are
 * logged; a rejected parameter or a stale statement returns earlier and skips that.
 */
#include "db/statement.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <pqxx/except>
#include <pqxx/prepared_statement>

#include "logging/escape.h"
#include "util/text.h"

namespace db {
namespace {
namespace statement_cc {

constexpr auto kSlowThreshold = std::chrono::milliseconds(500);

// A negative `rows` means no count and prints as "-". Nanoseconds are divided by 1e6, so 1234567
// prints as 1.235ms.
void WriteStatementLog(std::string_view headline, std::chrono::nanoseconds elapsed, long rows, std::string_view sql) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string line =
      fmt::format("\r\n{:%Y/%m/%d %H:%M:%S} \x1b[31;1m{}\n\x1b[0m\x1b[33m[{:.3f}ms] \x1b[34;1m[rows:{}]\x1b[0m {}\n",
                  fmt::localtime(now), logging::EscapeControls(headline), elapsed.count() / 1e6,
                  rows < 0 ? std::string("-") : std::to_string(rows), sql);
  // Shared by all threads, so that one entry is written and flushed before the next begins.
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool IsStale(const pqxx::sql_error& e) { return e.sqlstate() == "26000" || e.sqlstate() == "0A000"; }

}  // namespace statement_cc
}  // namespace

util::Result<pqxx::result> RunStatement(pqxx::transaction_base& tx, std::string_view sql, const Params& params,
                                        StatementCache* prepared) {
  // Placeholders count from $1, so index 0 is reported as $1.
  for (size_t i = 0; i < params.size(); ++i) {
    if (std::string why = params[i].Unsendable(); !why.empty()) {
      return util::Fail(util::Error(fmt::format("parameter ${} {}", i + 1, why), util::kErrInvalidRequest));
    }
  }
  auto start = std::chrono::steady_clock::now();
  std::string query(sql);
  util::Result<pqxx::result> out = util::Fail("statement not run");
  // Set by the cache through the pointer passed below. It stays false on the other two paths,
  // where 26000 or 0A000 is an ordinary failure.
  bool by_name = false;
  try {
    if (params.empty()) {
      out = tx.exec(query);
    } else {
      // Holds borrowed pointers into the texts of `params`, with nullptr standing for NULL.
      std::vector<const char*> values;
      values.reserve(params.size());
      for (const Param& p : params) values.push_back(p.text() ? p.text()->c_str() : nullptr);
      out = prepared != nullptr ? prepared->Exec(tx, query, values, &by_name)
                                : tx.exec_params(query, pqxx::prepare::make_dynamic_params(values));
    }
  } catch (const pqxx::broken_connection& e) {
    out = util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  } catch (const pqxx::sql_error& e) {
    if (by_name && statement_cc::IsStale(e)) {
      // Only the message is kept, as the identity must be the stale one for the caller to know it
      // may run the statement again.
      return util::Fail(util::Error(ErrorOfSQL(e).message(), kErrStaleStatement));
    }
    out = util::Fail(ErrorOfSQL(e));
  } catch (const pqxx::transaction_rollback& e) {
    out = util::Fail(ErrorOfRollback(e));
  } catch (const std::exception& e) {
    // Must stay the last handler: handlers are tried in order and this one matches the types above
    // too.
    out = util::Fail(std::string(util::TrimSpace(e.what())));
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (!out) {
    statement_cc::WriteStatementLog(out.error().message(), elapsed, -1, sql);
  } else if (elapsed >= statement_cc::kSlowThreshold) {
    // The affected count is used when positive, else the number of rows returned.
    statement_cc::WriteStatementLog(fmt::format("SLOW SQL >= {}ms", statement_cc::kSlowThreshold.count()), elapsed,
                                    static_cast<long>(out->affected_rows() > 0 ? out->affected_rows() : out->size()),
                                    sql);
  }
  return out;
}

}  // namespace db
