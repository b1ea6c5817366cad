/*
 * Opens a fresh libpq connection, runs one trivial query and closes the connection again, so no
 * state is kept between checks. Both public functions share one silent check that returns a title
 * and error text, or nothing on success. One function logs the failure at once; the other repeats
 * the check about once a second until it succeeds or the limit passes, thinning out what it logs.
 * The connection string goes through ToLibpqConnString first, which bounds the connect phase with
 * a timeout, while the query has its own deadline.
 */
#include "db/healthcheck/postgres.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "db/dsn.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace db::healthcheck {
namespace {
namespace postgres_cc {

constexpr auto kAnswerTimeout = std::chrono::seconds(3);

// PQfinish is due even for a connection that failed to open, since libpq still allocates the
// object.
struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};

// libpq messages end in a newline and may span several lines; trimming comes first so that the
// last newline does not turn into a trailing space.
std::string ConnError(PGconn* conn) {
  std::string text(util::TrimSpace(PQerrorMessage(conn)));
  return util::ReplaceAll(text, "\n", " ");
}

void Report(std::string_view title, std::string_view error) {
  logging::eventlog::Error(logging::GetInstance(), title, {"错误: " + std::string(error)});
}

// Sends "SELECT 1" and waits for its answer until the deadline.
bool Ping(PGconn* conn, std::string* error) {
  if (PQsendQuery(conn, "SELECT 1") != 1) {
    *error = ConnError(conn);
    return false;
  }
  // Fixed once before the loop, so an answer trickling in does not extend the wait.
  auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  while (PQisBusy(conn) == 1) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.6 ms left counts as 0 and ends the wait. Stopping here also
    // keeps a negative timeout from poll, which would wait without end.
    if (left.count() <= 0) {
      *error = "no answer within " + std::to_string(kAnswerTimeout.count()) + "s";
      return false;
    }
    pollfd fd{PQsocket(conn), POLLIN, 0};
    // When poll times out it returns 0, PQconsumeInput finds nothing to read, and the next round
    // meets the deadline.
    if (poll(&fd, 1, static_cast<int>(left.count())) < 0 || PQconsumeInput(conn) != 1) {
      *error = ConnError(conn);
      return false;
    }
  }
  bool ok = true;
  // libpq signals the end of a query with a null result, so the loop reads on even after an error.
  while (PGresult* raw = PQgetResult(conn)) {
    std::unique_ptr<PGresult, ResultClearer> result(raw);
    if (PQresultStatus(raw) != PGRES_TUPLES_OK) {
      *error = std::string(util::TrimSpace(PQresultErrorMessage(raw)));
      ok = false;
    }
  }
  return ok;
}

struct Failure {
  std::string_view title;
  std::string error;
};

// One check, silent: what failed, or nothing.
std::optional<Failure> Check(std::string_view dsn) {
  util::Result<std::string> conn_string = ToLibpqConnString(dsn);
  if (!conn_string) return Failure{"PostgreSQL连接打开失败", conn_string.error().message()};
  std::unique_ptr<PGconn, ConnCloser> conn(PQconnectdb(conn_string->c_str()));
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    return Failure{"PostgreSQL连接打开失败",
                   conn ? DescribeConnectFailure(*conn_string, ConnError(conn.get())) : "out of memory"};
  }
  std::string error;
  if (!Ping(conn.get(), &error)) return Failure{"PostgreSQL连通性检查失败", error};
  return std::nullopt;
}

}  // namespace postgres_cc
}  // namespace

bool CheckHealth(std::string_view dsn) {
  std::optional<postgres_cc::Failure> failure = postgres_cc::Check(dsn);
  if (failure) postgres_cc::Report(failure->title, failure->error);
  return !failure;
}

bool WaitForHealth(std::string_view dsn, std::chrono::steady_clock::duration limit, std::string_view limit_setting,
                   std::chrono::steady_clock::duration report_every) {
  auto start = std::chrono::steady_clock::now();
  auto seconds_since = [](std::chrono::steady_clock::time_point from) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - from).count());
  };
  // Empty until the first failure is logged, so a database that answers at once leaves no log
  // line.
  std::optional<std::chrono::steady_clock::time_point> reported;
  while (true) {
    std::optional<postgres_cc::Failure> failure = postgres_cc::Check(dsn);
    if (!failure) {
      if (reported) {
        logging::eventlog::Info(logging::GetInstance(), "PostgreSQL已可连接",
                                {"已等待: " + seconds_since(start) + " 秒"});
      }
      return true;
    }
    if (!reported) {
      auto conn_string = ToLibpqConnString(dsn);
      std::string limit_line =
          "最长等待: " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " 秒";
      if (!limit_setting.empty()) limit_line += " (" + std::string(limit_setting) + " 可改)";
      logging::eventlog::Warn(logging::GetInstance(), "等待PostgreSQL",
                              {"地址: " + (conn_string ? DescribeAddress(*conn_string) : std::string("-")), limit_line,
                               "错误: " + failure->error});
      reported = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - *reported >= report_every) {
      logging::GetInstance().Warnf("仍在等待PostgreSQL: 已等待 {} 秒, {}", seconds_since(start), failure->error);
      reported = std::chrono::steady_clock::now();
    }
    // Tested after an attempt, so even a zero limit gets one check, and a slow last check can
    // overrun the limit.
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace db::healthcheck
