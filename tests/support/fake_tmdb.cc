/*
 * Answers TMDB requests on a loopback port from canned data. A pool thread takes a connection,
 * notes when the request's bytes arrived and passes it to Handle, which records it, waits out any
 * delay or hold and checks the key. Serve then picks the answer: the failure set for every
 * request, the newest matching answer set by the test, a fixture file, or a 404. Test threads and
 * handlers share the settings and records under one mutex, and one condition variable wakes both
 * held handlers and tests waiting for requests.
 */
#include "support/fake_tmdb.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "http/client/url.h"
#include "support/head_deadline_connection.h"
#include "util/json.h"

namespace testsupport {
namespace {

// A missing parameter and one that is no number both give 0, which the matching and the fixture
// search take as "not given".
int IntParam(const TMDBRequest& r, const char* name) {
  auto it = r.query.find(name);
  return it == r.query.end() ? 0 : std::atoi(it->second.c_str());
}

// Movie searches and series searches name the year differently. The sum relies on a request
// carrying at most one of the two: year=1999 alone gives 1999 + 0.
int YearOf(const TMDBRequest& r) { return IntParam(r, "year") + IntParam(r, "first_air_date_year"); }

std::string Param(const TMDBRequest& r, const char* name) {
  auto it = r.query.find(name);
  return it == r.query.end() ? "" : it->second;
}

bool Matches(const TMDBMatch& m, const TMDBRequest& r) {
  return (m.language.empty() || m.language == Param(r, "language")) && (m.page == 0 || m.page == IntParam(r, "page")) &&
         (m.year == 0 || m.year == YearOf(r)) && (m.query.empty() || m.query == Param(r, "query"));
}

void Error(httplib::Response& res, int status, int code, const char* message) {
  res.status = status;
  util::Json body = {{"status_code", code}, {"status_message", message}, {"success", false}};
  res.set_content(body.dump(), "application/json;charset=utf-8");
}

constexpr size_t kPiece = 1 << 20;
// 200 pieces of 1,048,576 bytes, 209,715,200 bytes in all.
constexpr size_t kAnnounced = 200 * kPiece;

// An answer of blanks, 1 MB a piece, produced as the client reads it:
// 200 MB announced by Content-Length, or no length and no end. Its type
// keeps the server from compressing it, which would drop the length.
void Huge(httplib::Response& res, bool announced) {
  // Shared with the provider by value, because the library calls the provider after the handler
  // has returned.
  auto blanks = std::make_shared<std::string>(kPiece, ' ');
  res.status = 200;
  if (announced) {
    res.set_content_provider(kAnnounced, "application/octet-stream",
                             [blanks](size_t offset, size_t length, httplib::DataSink& sink) {
                               // The library calls again with a growing offset until the announced
                               // length is sent. Each call writes at most one piece, and no more
                               // than what is left: at offset 199 * kPiece that is the last single
                               // piece.
                               return sink.write(blanks->data(), std::min({length, kPiece, kAnnounced - offset}));
                             });
    return;
  }
  // The provider does not call the sink's done(), so the chunks go on until a write fails, as when
  // the client hangs up.
  res.set_chunked_content_provider("application/octet-stream", [blanks](size_t, httplib::DataSink& sink) {
    return sink.write(blanks->data(), blanks->size());
  });
}

void Fail(httplib::Response& res, TMDBFailure failure, const TMDBRequest& request) {
  switch (failure) {
    case TMDBFailure::kNotFound:
      return Error(res, 404, 34, "The resource you requested could not be found.");
    case TMDBFailure::kUnauthorized:
      return Error(res, 401, 7, "Invalid API key: You must be granted a valid key.");
    case TMDBFailure::kTooManyRequests:
      return Error(res, 429, 25, "Your request count (#) is over the allowed limit of (40).");
    case TMDBFailure::kServerErrorHTML:
      res.status = 500;
      return res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
    case TMDBFailure::kBadGatewayEmpty:
      res.status = 502;
      return;
    case TMDBFailure::kMalformedJSON:
      res.status = 200;
      return res.set_content(R"({"id": 550, "title": )", "application/json;charset=utf-8");
    case TMDBFailure::kNoContent:
      res.status = 204;
      return;
    case TMDBFailure::kNotFoundHTML:
      res.status = 404;
      return res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
    case TMDBFailure::kOkHTML:
      res.status = 200;
      return res.set_content("<html><body>Please sign in to use this network.</body></html>", "text/html");
    case TMDBFailure::kEmptyObject:
      res.status = 200;
      return res.set_content("{}", "application/json;charset=utf-8");
    case TMDBFailure::kHugeAnnounced:
    case TMDBFailure::kHugeUnannounced:
      return Huge(res, failure == TMDBFailure::kHugeAnnounced);
    case TMDBFailure::kForbiddenHTML:
      res.status = 403;
      return res.set_content("<html><body><h1>403 Forbidden</h1><p>Request blocked.</p></body></html>", "text/html");
    case TMDBFailure::kEchoHTML: {
      std::string query;
      // Rebuilds the query with its values escaped again, so the page quotes the key twice: once
      // inside the address and once in plain form.
      for (const auto& [key, value] : request.query) {
        query += (query.empty() ? "?" : "&") + key + "=" + http::client::QueryEscape(value);
      }
      res.status = 502;
      return res.set_content("<html><head><title>502 Bad Gateway</title></head><body><p>upstream failed: GET /3" +
                                 request.path + query + "</p><p>key: " + Param(request, "api_key") +
                                 "</p></body></html>",
                             "text/html");
    }
  }
}

// "movie_550" for /movie/550, tried with the most specific of the suffixes
// ".<language>", ".y<year>", ".p<page>" first, in each folder in turn.
std::string FindFixture(const std::vector<std::string>& dirs, const TMDBRequest& r) {
  // "/movie/550" loses its leading slash and becomes "movie_550".
  std::string name = r.path.substr(1);
  std::replace(name.begin(), name.end(), '/', '_');
  std::vector<std::string> parts;
  if (!Param(r, "language").empty()) parts.push_back("." + Param(r, "language"));
  if (YearOf(r) > 0) parts.push_back(".y" + std::to_string(YearOf(r)));
  if (IntParam(r, "page") > 0) parts.push_back(".p" + std::to_string(IntParam(r, "page")));
  // Each mask is one choice of suffixes, bit i standing for parts[i]; three suffixes give the
  // masks 0 to 7, and 0 is the bare name.
  std::vector<unsigned> masks;
  for (unsigned mask = 0; mask < (1u << parts.size()); ++mask) masks.push_back(mask);
  // Sorts by the number of suffixes, most first. Being stable, it keeps equal counts in rising
  // order, so three suffixes are tried as 7, 3, 5, 6, 1, 2, 4, 0: language with year comes before
  // language with page, and the bare name comes last.
  std::stable_sort(masks.begin(), masks.end(),
                   [](unsigned a, unsigned b) { return __builtin_popcount(a) > __builtin_popcount(b); });
  // Folders are the outer loop, so a bare name in an earlier folder wins over a more specific file
  // in a later one.
  for (const std::string& dir : dirs) {
    for (unsigned mask : masks) {
      std::string file = name;
      for (size_t i = 0; i < parts.size(); ++i) {
        if (mask & (1u << i)) file += parts[i];
      }
      std::ifstream in(std::filesystem::path(dir) / (file + ".json"), std::ios::binary);
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
    }
  }
  // The empty string means no fixture, and Serve turns it into a 404; a fixture file without
  // content ends the same way.
  return "";
}

void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

// Stamps each request with the moment its first bytes reached the socket,
// as TMDB's edge would, not with the moment a worker thread got to read
// them: a loaded machine may run that thread a hundred milliseconds late.
class FakeTMDB::Server : public httplib::Server {
 public:
  // The port bound (`port`, or a free one for 0); -1 when it is taken.
  int BindLoopback(int port) {
    // Without the library's SO_REUSEPORT: a second server on a chosen port
    // must fail, not share it.
    set_socket_options(ReuseAddressOnly);
    if (port == 0) {
      port = bind_to_any_port("127.0.0.1");
    } else if (!bind_to_port("127.0.0.1", port)) {
      return -1;
    }
    // The library listens with a backlog of 5: a burst of connections
    // beyond it falls into SYN retries and reaches the handlers up to
    // seconds later, all together, as no real TMDB would let them.
    ::listen(svr_sock_, SOMAXCONN);
    // Accepted sockets inherit the kernel's receive stamps.
    int yes = 1;
    setsockopt(svr_sock_, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof(yes));
    return port;
  }

  // In a handler: when the request it serves reached the socket.
  static std::chrono::steady_clock::time_point Arrival() { return arrival_; }

 private:
  // Serves one connection for its whole keep-alive life on a pool thread, in place of the
  // library's own loop. The loop ends when no further request comes in time, the server stops, a
  // request fails or the connection is closed; the last request allowed is told to close it.
  bool process_and_close_socket(socket_t sock) override {
    bool served = false;
    testsupport::Connection conn(sock, testsupport::ConnectionLimits{});
    // stop() invalidates the listening socket, which lets idle connections end without waiting out
    // their keep-alive time.
    auto stopped = [this] { return svr_sock_ == INVALID_SOCKET; };
    auto head_read = [&conn](httplib::Request& req) { conn.HeadRead(req); };
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      if (!conn.WaitForRequest(std::chrono::seconds(keep_alive_timeout_sec_), stopped)) break;
      // Has to come before process_request, which reads the bytes and with them uses up their
      // stamp.
      arrival_ = ArrivalOfWaitingBytes(sock);
      bool closed = false;
      served = process_request(conn, left == 1, closed, head_read);
      if (!served || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }

  // The kernel's receive stamp of the bytes waiting on the socket; now
  // where there is none.
  static std::chrono::steady_clock::time_point ArrivalOfWaitingBytes(socket_t sock) {
    const auto now = std::chrono::steady_clock::now();
    char byte;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // Peeking leaves the byte in place for the request parser, and MSG_DONTWAIT keeps this from
    // blocking. An error, a closed connection or an empty socket falls back to the present moment.
    if (::recvmsg(sock, &msg, MSG_PEEK | MSG_DONTWAIT) <= 0) return now;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp;
      // Copied out because the control data is not guaranteed to be aligned for a timespec.
      std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
      const std::chrono::system_clock::time_point at{std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec))};
      // The kernel stamps in wall-clock time while the rest of the class counts in steady time, so
      // only the age is carried over: bytes stamped 100 ms ago give now minus 100 ms. The clamp at
      // zero keeps a wall clock set back in between from putting the arrival in the future.
      return now - std::max(std::chrono::system_clock::now() - at, std::chrono::system_clock::duration::zero());
    }
    return now;
  }

  // One value per thread is enough: the handler runs on the same thread that noted the arrival
  // just before.
  static thread_local std::chrono::steady_clock::time_point arrival_;
};

thread_local std::chrono::steady_clock::time_point FakeTMDB::Server::arrival_;

// The port is bound here and not on the listening thread, so BaseURL is right as soon as
// construction ends, and a taken port throws before there is a thread to join. The handler is
// registered before listening starts.
FakeTMDB::FakeTMDB(FakeTMDBOptions options)
    : server_(std::make_unique<Server>()),
      fixture_dirs_(std::move(options.fixture_dirs)),
      api_key_(options.api_key.empty() ? kAPIKey : std::move(options.api_key)) {
  if (fixture_dirs_.empty()) fixture_dirs_.push_back(std::string(ZEQ_SUPPORT_DIR) + "/tmdb_fixtures");
  // Enough threads for TMDB's whole request rate to wait on a distant answer.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->Get(R"(/3/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
  port_ = server_->BindLoopback(options.port);
  if (port_ < 0) throw std::runtime_error("fake tmdb: cannot listen on 127.0.0.1:" + std::to_string(options.port));
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a server that is running already.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: stopping_ first wakes handlers that sit in a delay or a hold. The listening
// thread waits for its pool to finish before it ends, so a handler still held would keep join()
// from returning.
FakeTMDB::~FakeTMDB() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeTMDB::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/3"; }

void FakeTMDB::SetJSON(const std::string& path, std::string body, TMDBMatch match) {
  std::lock_guard lock(mu_);
  // Appended even when path and match repeat; Serve searches from the back, which is what lets the
  // later answer win.
  answers_.push_back({path, std::move(match), std::move(body)});
}

void FakeTMDB::SetFailure(const std::string& path, TMDBFailure failure, TMDBMatch match) {
  std::lock_guard lock(mu_);
  answers_.push_back({path, std::move(match), failure});
}

void FakeTMDB::FailEveryRequest(std::optional<TMDBFailure> failure, std::set<std::string> spared) {
  std::lock_guard lock(mu_);
  every_request_ = failure;
  spared_ = std::move(spared);
}

void FakeTMDB::SetDelay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delays_[path] = delay;
}

void FakeTMDB::SetDefaultDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  default_delay_ = delay;
}

void FakeTMDB::Hold(const std::string& path) {
  std::lock_guard lock(mu_);
  held_.insert(path);
}

void FakeTMDB::Release(const std::string& path) {
  {
    std::lock_guard lock(mu_);
    held_.erase(path);
  }
  // Wakes all waiters, since delayed handlers and tests in WaitForRequests share this condition
  // variable; each checks its own condition again and sleeps on if it does not hold.
  cv_.notify_all();
}

std::vector<TMDBRequest> FakeTMDB::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<TMDBRequest> FakeTMDB::Requests(const std::string& path) const {
  std::vector<TMDBRequest> out;
  // Works on the copy the other overload returns, so the entries may be moved out and the mutex is
  // free during the search.
  for (TMDBRequest& r : Requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

// Counts the requests recorded since the last ClearRequests and has no time limit. A request
// counts before its delay or hold begins, so a test can Hold a path, wait here until the request
// is in, and act while it is still unanswered.
void FakeTMDB::WaitForRequests(const std::string& path, size_t n) const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] {
    return std::count_if(requests_.begin(), requests_.end(), [&](const TMDBRequest& r) { return r.path == path; }) >=
           static_cast<std::ptrdiff_t>(n);
  });
}

// Forgets the records alone; answers, delays, holds and the summed answering time stay.
void FakeTMDB::ClearRequests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

std::chrono::nanoseconds FakeTMDB::AnsweringTime() const {
  std::lock_guard lock(mu_);
  return answering_;
}

// Runs on a pool thread for each GET below /3/. The mutex is let go before the answer is chosen,
// because Serve locks it again and it is not recursive.
void FakeTMDB::Handle(const httplib::Request& req, httplib::Response& res) {
  // "/3/movie/550" without its first two characters is "/movie/550", the form in which tests name
  // paths.
  TMDBRequest request{req.path.substr(2), {}, {}, Server::Arrival()};
  // emplace keeps the first value when a parameter is repeated, and likewise for the headers
  // below.
  for (const auto& [key, value] : req.params) request.query.emplace(key, value);
  for (const auto& [key, value] : req.headers) request.headers.emplace(key, value);
  {
    std::unique_lock lock(mu_);
    // Recorded before the key is checked, so requests with a wrong key show up in Requests() too.
    requests_.push_back(request);
    cv_.notify_all();
    auto delay = delays_.find(request.path);
    std::chrono::milliseconds wait = delay != delays_.end() ? delay->second : default_delay_;
    // The predicate looks at shutdown alone, so the wake-ups sent for other requests or a Release
    // do not shorten the delay. The wait frees the mutex, and other handlers go on meanwhile.
    if (wait.count() > 0) cv_.wait_for(lock, wait, [&] { return stopping_; });
    // Checked after the delay: a path released during the delay is not held up any further.
    cv_.wait(lock, [&] { return stopping_ || !held_.contains(request.path); });
  }
  if (Param(request, "api_key") != api_key_) {
    Fail(res, TMDBFailure::kUnauthorized, request);
  } else {
    Serve(request, res);
  }
  std::lock_guard lock(mu_);
  // Covers the delay and the hold, and the time before a thread took the request, but not the
  // sending of the body, which follows once the handler returns.
  answering_ += std::chrono::steady_clock::now() - request.received;
}

void FakeTMDB::Serve(const TMDBRequest& request, httplib::Response& res) const {
  {
    std::lock_guard lock(mu_);
    // Comes before the answers set by path, so it overrides them; spared paths go on to the usual
    // search.
    if (every_request_ && !spared_.contains(request.path)) return Fail(res, *every_request_, request);
    // Newest first, and the first match ends the search. A general answer set after a narrower one
    // for the same path therefore hides it: the narrow one has to be set last.
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
      if (it->path != request.path || !Matches(it->match, request)) continue;
      if (const auto* failure = std::get_if<TMDBFailure>(&it->body)) return Fail(res, *failure, request);
      return res.set_content(std::get<std::string>(it->body), "application/json;charset=utf-8");
    }
  }
  // Fixtures are read outside the lock, so file access does not hold up other requests.
  std::string fixture = FindFixture(fixture_dirs_, request);
  if (fixture.empty()) return Fail(res, TMDBFailure::kNotFound, request);
  res.set_content(fixture, "application/json;charset=utf-8");
}

// Any kind but "movie" gives the field names of a series. With count 20 and first_id 21 the ids
// run from 21 to 40.
std::string FakeSearchPage(std::string_view kind, int page, int count, int total_pages, int first_id) {
  bool movie = kind == "movie";
  util::Json results = util::Json::array();
  for (int i = 0; i < count; ++i) {
    int id = first_id + i;
    std::string title = std::string(movie ? "Film " : "Series ") + std::to_string(id);
    // The day is 1 + i % 9, which keeps it to one digit behind the fixed "0": i = 8 gives
    // 2020-01-09 and i = 9 starts again at 2020-01-01.
    util::Json entry = {{"id", id},
                        {movie ? "title" : "name", title},
                        {movie ? "original_title" : "original_name", title},
                        {"overview", "Overview of " + title},
                        {movie ? "release_date" : "first_air_date", "2020-01-0" + std::to_string(1 + i % 9)},
                        {"popularity", 10.5 + i},
                        {"vote_average", 7.8},
                        {"vote_count", 100 + i},
                        {"poster_path", "/poster" + std::to_string(id) + ".jpg"},
                        {"backdrop_path", nullptr},
                        {"genre_ids", {18}}};
    results.push_back(std::move(entry));
  }
  // The total takes all pages as full: 3 pages of 20 announce 60 results, whichever page this is.
  util::Json body = {{"page", page},
                     {"results", std::move(results)},
                     {"total_pages", total_pages},
                     {"total_results", total_pages * count}};
  return body.dump();
}

}  // namespace testsupport
