#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

// One request the fake TMDB received; `path` is relative to /3.
struct TMDBRequest {
  std::string path;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;
  std::chrono::steady_clock::time_point received{};  // when its first bytes reached the socket
};

// Answers of TMDB that are no success.
enum class TMDBFailure {
  kNotFound,         // 404, status_code 34
  kUnauthorized,     // 401, status_code 7
  kTooManyRequests,  // 429, status_code 25
  kServerErrorHTML,  // 500 with an HTML page
  kBadGatewayEmpty,  // 502 without body
  kMalformedJSON,    // 200 with broken JSON
  kNoContent,        // 204
  // Answers that are not TMDB's API, as a wrong base address, a captive
  // portal or a proxy give:
  kNotFoundHTML,     // 404 with an HTML page
  kOkHTML,           // 200 with an HTML page
  kEmptyObject,      // 200 {}
  kHugeAnnounced,    // 200 whose Content-Length announces 200 MB, sent on demand
  kHugeUnannounced,  // 200 streamed without a length, 1 MB at a time, without end
  kEchoHTML,         // 502 with an HTML page quoting the request, key included, as some proxies send
  kForbiddenHTML,    // 403 with an HTML page, as a web application firewall gives
};

// Narrows an answer to requests with these parameters; empty or 0 matches any.
struct TMDBMatch {
  std::string language;
  int page = 0;
  int year = 0;  // "year" or "first_air_date_year"
  std::string query;
};

// Where a fake TMDB listens and what it serves.
struct FakeTMDBOptions {
  int port = 0;  // 0: a free port
  // Searched in order for a request's fixture; empty: the tests' fixtures.
  std::vector<std::string> fixture_dirs;
  // The key requests must carry; empty: FakeTMDB::kAPIKey.
  std::string api_key;
};

// A TMDB stand-in on a loopback port (base http://127.0.0.1:PORT/3).
// Serves the fixtures of tests/support/tmdb_fixtures (or the folders
// given) chosen by path, language, year and page, answers set by the test,
// and records requests.
class FakeTMDB {
 public:
  static constexpr char kAPIKey[] = "fake-tmdb-key-3f9a1c77";

  // Throws std::runtime_error when the port cannot be bound.
  explicit FakeTMDB(FakeTMDBOptions options = {});
  ~FakeTMDB();
  FakeTMDB(const FakeTMDB&) = delete;
  FakeTMDB& operator=(const FakeTMDB&) = delete;

  std::string BaseURL() const;
  int port() const { return port_; }

  // Paths are relative to /3, e.g. "/movie/550". A later answer for the
  // same path and match wins.
  void SetJSON(const std::string& path, std::string body, TMDBMatch match = {});
  void SetFailure(const std::string& path, TMDBFailure failure, TMDBMatch match = {});
  // Every request with the right key gets this answer, whatever its path
  // but those `spared`, until it is switched off with std::nullopt.
  void FailEveryRequest(std::optional<TMDBFailure> failure, std::set<std::string> spared = {});
  // Each answer of the path waits this long first (cut short by shutdown).
  void SetDelay(const std::string& path, std::chrono::milliseconds delay);
  // Every answer of a path without a delay of its own waits this long first,
  // as a distant TMDB would.
  void SetDefaultDelay(std::chrono::milliseconds delay);
  // Answers of the path wait until Release (or shutdown).
  void Hold(const std::string& path);
  void Release(const std::string& path);

  std::vector<TMDBRequest> Requests() const;
  std::vector<TMDBRequest> Requests(const std::string& path) const;
  // Blocks until the path has received `n` requests.
  void WaitForRequests(const std::string& path, size_t n) const;
  void ClearRequests();
  // The time from receipt to answer summed over all requests answered so far;
  // its growth over a span divided by the span is the mean number of
  // requests in flight.
  std::chrono::nanoseconds AnsweringTime() const;

 private:
  struct Answer {
    std::string path;
    TMDBMatch match;
    std::variant<std::string, TMDBFailure> body;
  };

  class Server;

  void Handle(const httplib::Request& req, httplib::Response& res);
  void Serve(const TMDBRequest& request, httplib::Response& res) const;

  std::unique_ptr<Server> server_;
  std::vector<std::string> fixture_dirs_;
  std::string api_key_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<Answer> answers_;
  std::optional<TMDBFailure> every_request_;
  std::set<std::string> spared_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::chrono::milliseconds default_delay_{0};
  std::chrono::nanoseconds answering_{0};
  std::set<std::string> held_;
  std::vector<TMDBRequest> requests_;
};

// One page of a /search/movie or /search/tv answer ("movie" or "tv") with
// `count` results whose ids count up from `first_id`.
std::string FakeSearchPage(std::string_view kind, int page, int count, int total_pages, int first_id);

}  // namespace testsupport
