/*
 * Keeps the API key out of error texts. The constructor works out the spellings in which the key
 * may appear, Redact replaces each of them, and ForClient sends the long detail to the log and
 * returns the short text, both through Redact.
 */
#include "mediameta/tmdb/webapi/error_text.h"

#include <algorithm>
#include <cctype>

#include "http/client/url.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace mediameta::tmdb::webapi {
namespace {
namespace error_text_cc {

// The most of a detail the log keeps; TMDB's error pages run long.
constexpr size_t kMaxLoggedDetail = 4096;

// The escaped text with lower-case hex digits, as some servers echo it.
std::string LowerHex(std::string escaped) {
  // The bound leaves a cut-off escape at the end alone; "%2F" becomes "%2f", while letters outside
  // escapes keep their case.
  for (size_t i = 0; i + 2 < escaped.size(); ++i) {
    if (escaped[i] != '%') continue;
    escaped[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(escaped[i + 1])));
    escaped[i + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(escaped[i + 2])));
  }
  return escaped;
}

}  // namespace error_text_cc
}  // namespace

ErrorText::ErrorText(std::string_view api_key) {
  // An empty key leaves no forms, so Redact returns its text unchanged.
  if (api_key.empty()) return;
  std::string escaped = http::client::QueryEscape(api_key);
  // A key that needs no escaping yields the same text three times and is stored once.
  for (std::string form : {std::string(api_key), escaped, error_text_cc::LowerHex(escaped)}) {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(std::move(form));
  }
}

std::string ErrorText::Redact(std::string_view text) const {
  std::string out(text);
  for (const std::string& form : forms_) out = util::ReplaceAll(out, form, "<redacted>");
  return out;
}

std::string ErrorText::ForClient(std::string_view where, std::string_view short_text, std::string_view detail) const {
  if (detail != short_text) {
    // Redacting comes before the cut: cutting first could leave the start of a key at the end,
    // which no form would match.
    std::string logged = Redact(detail).substr(0, error_text_cc::kMaxLoggedDetail);
    logging::eventlog::Warn(logging::GetInstance(), "TMDB请求失败详情",
                            {"请求: GET " + http::client::RedactURL(where), "详情: " + logged});
  }
  return Redact(short_text);
}

}  // namespace mediameta::tmdb::webapi
