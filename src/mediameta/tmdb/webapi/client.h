#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client/client.h"
#include "mediameta/tmdb/service_fault.h"
#include "mediameta/tmdb/webapi/answer_budget.h"
#include "mediameta/tmdb/webapi/error_text.h"
#include "mediameta/tmdb/webapi/fields.h"
#include "util/error.h"
#include "util/json.h"
#include "util/rate_limiter.h"

namespace mediameta::tmdb::webapi {

using Params = std::vector<std::pair<std::string, std::string>>;

// The record of a 200 answer's body. A body that is no JSON object, or
// lacks the key that every answer of the record holds (T::kRequiredKey),
// is no answer of TMDB's API (kErrNotTheAPI).
template <typename T>
util::Result<T> DecodeAnswer(std::string_view body) {
  const std::string prefix = "could not decode the data: ";
  util::Json json;
  try {
    json = util::Json::parse(body);
  } catch (const std::exception& e) {
    return util::Fail(util::Error(prefix + e.what(), kErrNotTheAPI));
  }
  if constexpr (Record<T>) {
    if (!json.is_object()) return util::Fail(util::Error(prefix + "not an object", kErrNotTheAPI));
  }
  if constexpr (requires { T::kRequiredKey; }) {
    if (!json.contains(T::kRequiredKey)) {
      return util::Fail(util::Error(prefix + "no \"" + T::kRequiredKey + "\"", kErrNotTheAPI));
    }
  }
  try {
    return json.template get<T>();
  } catch (const std::exception& e) {
    return util::Fail(prefix + e.what());
  }
}

// TMDB allows about 40 requests a second; the process sends no more than
// this many in any second.
inline constexpr size_t kMaxRequestsPerSecond = 35;

// The one limiter of every TMDB request the process makes, whichever client,
// user or task makes it: requests over the rate wait their turn.
util::RateLimiter& RequestLimiter();

// Typed GET requests of TMDB's version 3 web API. Holds the API key, the base
// address and an HTTP client; errors are short and never hold the key, and
// TMDB's error pages reach only the log.
class Client {
 public:
  Client(std::string api_key, std::string_view base_url, std::chrono::milliseconds timeout);

  // GET base + path with the key and `params` in the query (each value
  // escaped), once RequestLimiter admits it in the turn of `user`; it counts
  // as sent when it goes out on its connection. Status 200 decodes the body
  // into T, 204 gives an empty T, any other status fails with TMDB's error
  // answer: 401 and 403 with kErrKeyRejected, a 404 that is not TMDB's
  // answer about the one entry that the path names with kErrNotTheAPI. A
  // body over kMaxBodyBytes, announced or read, or one that the process
  // budget of answers cannot hold fails with kErrBodyTooLarge.
  template <typename T>
  util::Result<T> Get(std::string_view path, const Params& params, std::string_view user = {}) const {
    AnswerBudget::Share held(ProcessAnswerBudget());
    util::Result<std::optional<std::string>> body = Fetch(path, params, held, user);
    if (!body) return std::unexpected(std::move(body.error()));
    if (!*body) return T{};
    util::Result<T> decoded = DecodeAnswer<T>(**body);
    if (!decoded) {
      std::string message = DecodeFailure(path, decoded.error().message());
      const util::ErrorId* id = decoded.error().id();
      return util::Fail(id != nullptr ? util::Error(std::move(message), *id) : util::Error(std::move(message)));
    }
    return decoded;
  }

  const std::string& base_url() const { return base_url_; }

 private:
  // The body of a 200 answer, nothing for 204, or the error of any other;
  // the body's bytes are held in `held`.
  util::Result<std::optional<std::string>> Fetch(std::string_view path, const Params& params, AnswerBudget::Share& held,
                                                 std::string_view user) const;
  // "could not decode the data" with the decoder's reason, without the
  // piece of the body it quotes.
  std::string DecodeFailure(std::string_view path, std::string_view detail) const;
  // The error of an answer that is no success; 429 and 5xx carry
  // http::client::kErrServiceUnavailable.
  util::Error ErrorOfAnswer(std::string_view path, const http::client::Response& response) const;

  std::string api_key_;
  ErrorText error_text_;
  std::string base_url_;
  http::client::Client http_;
};

}  // namespace mediameta::tmdb::webapi
