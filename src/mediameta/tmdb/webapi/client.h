#pragma once

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client/client.h"
#include "mediameta/tmdb/refusal_tally.h"
#include "mediameta/tmdb/service_fault.h"
#include "mediameta/tmdb/webapi/answer_budget.h"
#include "mediameta/tmdb/webapi/error_text.h"
#include "mediameta/tmdb/webapi/fields.h"
#include "util/error.h"
#include "util/json.h"
#include "util/rate_limiter.h"

namespace mediameta::tmdb::webapi {

using Params = std::vector<std::pair<std::string, std::string>>;

// The record of a 200 answer's body, its text repaired (util::RepairJsonText).
// A body that is no JSON object, or lacks the key that every answer of the
// record holds (T::kRequiredKey), is an unusable answer (kErrUnusableAnswer).
template <typename T>
util::Result<T> DecodeAnswer(std::string_view body) {
  const std::string prefix = "could not decode the data: ";
  util::Result<util::Json> json = util::ParseJson(util::RepairJsonText(body));
  if (!json) return util::Fail(util::Error(prefix + json.error().message(), kErrUnusableAnswer));
  if constexpr (Record<T>) {
    if (!json->is_object()) return util::Fail(util::Error(prefix + "not an object", kErrUnusableAnswer));
  }
  if constexpr (requires { T::kRequiredKey; }) {
    if (!json->contains(T::kRequiredKey)) {
      return util::Fail(util::Error(prefix + "no \"" + T::kRequiredKey + "\"", kErrUnusableAnswer));
    }
  }
  try {
    return json->template get<T>();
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
  // answer, 401 with kErrKeyRejected. A body over kMaxBodyBytes, announced
  // or read, or one that the process budget of answers cannot hold fails
  // with kErrBodyTooLarge. An answer that could be TMDB's fault as well as
  // its own (see kErrUnusableAnswer) is weighed by CheckService: when TMDB
  // as a whole fails too, the request fails with the check's error.
  template <typename T>
  util::Result<T> Get(std::string_view path, const Params& params, std::string_view user = {}) const {
    util::Result<T> answer = Ask<T>(path, params, user);
    if (answer || !answer.error().Is(kErrUnusableAnswer)) return answer;
    util::Status whole = CheckService(user);
    if (whole) return answer;
    return util::Fail(util::Error::WithCause(answer.error().message() + "; " + whole.error().message(), whole.error()));
  }

  const std::string& base_url() const { return base_url_; }

 private:
  // The body of a 200 answer, nothing for 204, or the error of any other;
  // the body's bytes are held in `held`.
  util::Result<std::optional<std::string>> Fetch(std::string_view path, const Params& params, AnswerBudget::Share& held,
                                                 std::string_view user) const;
  // Get without the check of TMDB as a whole.
  template <typename T>
  util::Result<T> Ask(std::string_view path, const Params& params, std::string_view user) const {
    AnswerBudget::Share held(ProcessAnswerBudget());
    util::Result<std::optional<std::string>> body = Fetch(path, params, held, user);
    if (!body) return std::unexpected(std::move(body.error()));
    util::Result<T> decoded = *body ? DecodeAnswer<T>(**body) : T{};
    if (!decoded) {
      util::Error failure(DecodeFailure(path, decoded.error().message()));
      if (decoded.error().Is(kErrUnusableAnswer)) {
        Tally(path, params, "200 with an answer that is not the one asked for");
        return util::Fail(util::Error::Wrap(kErrUnusableAnswer, failure));
      }
      return util::Fail(std::move(failure));
    }
    Tally(path, params, std::nullopt);
    return decoded;
  }
  // Whether TMDB as a whole answers: GET /configuration, which succeeds
  // whenever the key and the base address are right. Its verdict is kept
  // for kCheckVerdictLife; concurrent callers share one check. A 403 or an
  // unusable answer to it is the key's (kErrKeyRejected) or the address's
  // (kErrNotTheAPI) fault.
  util::Status CheckService(std::string_view user) const;
  // Tells ProcessRefusals of an answer: usable, or unusable in `shape`.
  void Tally(std::string_view path, const Params& params, std::optional<std::string> shape) const;
  // "could not decode the data" with the decoder's reason, without the
  // piece of the body it quotes.
  std::string DecodeFailure(std::string_view path, std::string_view detail) const;
  // The error of an answer that is no success; 429 and 5xx carry
  // http::client::kErrServiceUnavailable.
  util::Error ErrorOfAnswer(std::string_view path, const http::client::Response& response) const;

  static constexpr std::chrono::minutes kCheckVerdictLife{1};

  std::string api_key_;
  ErrorText error_text_;
  std::string base_url_;
  http::client::Client http_;

  mutable std::mutex check_mu_;
  mutable std::optional<std::chrono::steady_clock::time_point> checked_at_;  // guarded by check_mu_
  mutable util::Status verdict_;                                             // guarded by check_mu_
};

}  // namespace mediameta::tmdb::webapi
