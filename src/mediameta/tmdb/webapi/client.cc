#include "mediameta/tmdb/webapi/client.h"

#include <fmt/format.h>

#include <algorithm>

#include "http/client/status_text.h"
#include "http/client/url.h"
#include "util/text.h"

namespace mediameta::tmdb::webapi {

// TMDB's error object: {"status_code": 34, "status_message": "...", "success": false}.
struct ErrorAnswer {
  int64_t status_code = 0;
  std::string status_message;
  bool success = false;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("status_code", s.status_code);
    f("status_message", s.status_message);
    f("success", s.success);
  }
};

// The answer to GET /configuration; TMDB's always holds "images". Outside
// the unnamed namespace, where the readers of records find it.
struct ServiceConfiguration {
  static constexpr const char* kRequiredKey = "images";

  template <typename Self, typename F>
  static void Fields(Self&, F&&) {}
};

namespace {
namespace client_cc {

// A 403: the key's fault only when TMDB as a whole answers it so.
constexpr util::ErrorId kErrForbidden{"forbidden"};

// What answered a request that got no success, for users: the status and
// the kind of body, never the body itself.
std::string AnswerShape(const http::client::Response& response) {
  if (response.body.empty()) return fmt::format("{} without a body", response.status);
  try {
    ErrorAnswer answer = util::Json::parse(response.body).get<ErrorAnswer>();
    if (answer.status_code != 0) {
      return fmt::format("{} with TMDB's error status_code {}", response.status, answer.status_code);
    }
  } catch (const std::exception&) {
    return fmt::format("{} with a page that is not JSON", response.status);
  }
  return fmt::format("{} with JSON that is not TMDB's error", response.status);
}

}  // namespace client_cc
}  // namespace

util::RateLimiter& RequestLimiter() {
  // Requests count from the moment they go out on their connection; the
  // window is a tenth longer than a second, as they reach TMDB a little
  // later still, unevenly, and must count no more than the limit in any
  // second there.
  static util::RateLimiter* limiter = new util::RateLimiter(kMaxRequestsPerSecond, std::chrono::milliseconds(1100));
  return *limiter;
}

Client::Client(std::string api_key, std::string_view base_url, std::chrono::milliseconds timeout)
    : api_key_(std::move(api_key)), error_text_(api_key_), http_(timeout) {
  // Paths begin with "/", so a trailing slash of the base would double it.
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  base_url_ = std::string(base_url);
}

std::string Client::DecodeFailure(std::string_view path, std::string_view detail) const {
  return error_text_.ForClient(base_url_ + std::string(path), detail.substr(0, detail.find("; last read")), detail);
}

util::Result<std::optional<std::string>> Client::Fetch(std::string_view path, const Params& params,
                                                       AnswerBudget::Share& held, std::string_view user) const {
  std::string url = base_url_ + std::string(path) + "?api_key=" + http::client::QueryEscape(api_key_);
  for (const auto& [key, value] : params) {
    url += "&" + http::client::QueryEscape(key) + "=" + http::client::QueryEscape(value);
  }
  const std::string where = "GET " + http::client::RedactURL(url);
  util::RateLimiter::Permit permit = RequestLimiter().Acquire(user);
  http::client::Request request{std::move(url),
                                {{"Content-Type", "application/json;charset=utf-8"}},
                                [&permit] { permit.MarkSent(); },
                                http::client::kMaxBodyBytes};
  std::string body;
  std::string refused;
  auto sink = [&](const http::client::Response&, std::string_view piece) {
    if (body.size() + piece.size() > http::client::kMaxBodyBytes) {
      refused = fmt::format("more than {} bytes", http::client::kMaxBodyBytes);
    } else if (!held.Grow(piece.size())) {
      refused = fmt::format("the answers held at once would pass {} bytes", kMaxHeldAnswerBytes);
    } else {
      body.append(piece);
      return true;
    }
    return false;
  };
  util::Result<http::client::Response> response = http_.Get(util::Context::Background(), request, sink);
  if (!refused.empty()) {
    return util::FailWrap(where, util::Error(fmt::format("{}: {}", http::client::kErrBodyTooLarge.text, refused),
                                             http::client::kErrBodyTooLarge));
  }
  if (!response) return std::unexpected(std::move(response.error()));
  response->body = std::move(body);

  if (response->status == 200) return std::optional<std::string>(std::move(response->body));
  if (response->status == 204) return std::optional<std::string>();
  util::Error error = ErrorOfAnswer(path, *response);
  if (error.Is(kErrUnusableAnswer)) Tally(path, params, client_cc::AnswerShape(*response));
  return util::Fail(std::move(error));
}

void Client::Tally(std::string_view path, const Params& params, std::optional<std::string> shape) const {
  if (!shape) {
    ProcessRefusals().Succeeded(path);
    return;
  }
  std::string request(path);
  for (const auto& [key, value] : params) request += "&" + key + "=" + value;
  ProcessRefusals().Refused(path, request, *shape);
}

namespace {
namespace client_cc {

// A path such as /movie/550 or /tv/1399/season/1 names one entry; a search
// or /configuration does not.
bool NamesOneEntry(std::string_view path) {
  for (const std::string& segment : util::Split(path, "/")) {
    if (!segment.empty() && std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

}  // namespace client_cc
}  // namespace

util::Error Client::ErrorOfAnswer(std::string_view path, const http::client::Response& response) const {
  std::string message;
  bool tmdb_answer = false;
  if (response.body.empty()) {
    message = fmt::format("[{}]: empty body {}", response.status, http::client::StatusText(response.status));
  } else {
    try {
      ErrorAnswer answer = util::Json::parse(response.body).get<ErrorAnswer>();
      message = error_text_.Redact(fmt::format("code: {} | success: {} | message: {}", answer.status_code,
                                               answer.success, answer.status_message));
      tmdb_answer = answer.status_code != 0;
    } catch (const std::exception&) {
      message = error_text_.ForClient(base_url_ + std::string(path),
                                      fmt::format("couldn't decode error: ({})", response.body.size()),
                                      fmt::format("[{}] {}", response.status, response.body));
    }
  }
  if (response.status == 401) return util::Error::Wrap(kErrKeyRejected, util::Error(message));
  // The status of an unusable answer is part of its text (an empty body's
  // text names it already).
  auto unusable = [&](const util::ErrorId* id) {
    if (!response.body.empty()) message = fmt::format("[{}] {}", response.status, message);
    util::Error answer = id != nullptr ? util::Error(std::move(message), *id) : util::Error(std::move(message));
    return util::Error::Wrap(kErrUnusableAnswer, std::move(answer));
  };
  if (response.status == 403) return unusable(&client_cc::kErrForbidden);
  if (response.status == 404 && !(tmdb_answer && client_cc::NamesOneEntry(path))) return unusable(nullptr);
  if (!http::client::IsServiceUnavailable(response.status)) return util::Error(std::move(message));
  return util::Error(std::move(message), http::client::kErrServiceUnavailable);
}

util::Status Client::CheckService(std::string_view user) const {
  std::lock_guard lock(check_mu_);
  if (checked_at_ && std::chrono::steady_clock::now() - *checked_at_ < kCheckVerdictLife) return verdict_;
  util::Result<ServiceConfiguration> answer = Ask<ServiceConfiguration>("/configuration", {}, user);
  verdict_ = util::Ok();
  if (!answer) {
    // Any failure of the check is TMDB's; one that names no cause of its
    // own is the key's or the address's.
    util::Error cause = answer.error();
    if (!IsServiceFault(cause)) {
      const util::ErrorId& blamed = cause.Is(client_cc::kErrForbidden) ? kErrKeyRejected : kErrNotTheAPI;
      const util::Error* answered = cause.Is(kErrUnusableAnswer) && cause.cause() != nullptr ? cause.cause() : &cause;
      cause = util::Error::Wrap(blamed, util::Error(answered->message()));
    }
    verdict_ = util::FailWrap("GET /configuration", std::move(cause));
  }
  checked_at_ = std::chrono::steady_clock::now();
  return verdict_;
}

}  // namespace mediameta::tmdb::webapi
