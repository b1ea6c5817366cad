#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client/client.h"
#include "mediameta/tmdb/webapi/error_text.h"
#include "mediameta/tmdb/webapi/fields.h"
#include "util/error.h"
#include "util/json.h"
#include "util/rate_limiter.h"

namespace mediameta::tmdb::webapi {

using Params = std::vector<std::pair<std::string, std::string>>;

// The record of a 200 answer's body.
template <typename T>
util::Result<T> DecodeAnswer(std::string_view body) {
  try {
    return util::Json::parse(body).template get<T>();
  } catch (const std::exception& e) {
    return util::Fail(std::string("could not decode the data: ") + e.what());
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
  // answer.
  template <typename T>
  util::Result<T> Get(std::string_view path, const Params& params, std::string_view user = {}) const {
    util::Result<std::optional<std::string>> body = Fetch(path, params, user);
    if (!body) return std::unexpected(std::move(body.error()));
    if (!*body) return T{};
    util::Result<T> decoded = DecodeAnswer<T>(**body);
    if (!decoded) return util::Fail(DecodeFailure(path, decoded.error().message()));
    return decoded;
  }

  const std::string& base_url() const { return base_url_; }

 private:
  // The body of a 200 answer, nothing for 204, or the error of any other.
  util::Result<std::optional<std::string>> Fetch(std::string_view path, const Params& params,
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
