#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mediameta::tmdb::webapi {

// The texts of failed TMDB requests. Error texts reach clients (answers,
// task and library states), so they stay short and never hold the API key;
// what a short text leaves out is logged, without the key too.
class ErrorText {
 public:
  explicit ErrorText(std::string_view api_key);

  // `text` with the key replaced by "<redacted>", both as it is and as a
  // query string carries it (hex digits in either case).
  std::string Redact(std::string_view text) const;
  // `short_text` redacted; when `detail` says more, it is logged first,
  // redacted, with the request's address (without its query).
  std::string ForClient(std::string_view where, std::string_view short_text, std::string_view detail) const;

 private:
  std::vector<std::string> forms_;
};

}  // namespace mediameta::tmdb::webapi
