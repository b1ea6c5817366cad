#include "db/dsn.h"

#include <algorithm>
#include <array>
#include <vector>

namespace db {
namespace {

// clang-format off
constexpr std::string_view kKeywords[] = {
    "host", "hostaddr", "port", "dbname", "user", "password", "passfile", "channel_binding", "connect_timeout",
    "client_encoding", "options", "application_name", "fallback_application_name", "keepalives", "keepalives_idle",
    "keepalives_interval", "keepalives_count", "tcp_user_timeout", "replication", "gssencmode", "sslmode",
    "requiressl", "sslcompression", "sslcert", "sslkey", "sslpassword", "sslrootcert", "sslcrl", "sslcrldir",
    "sslsni", "requirepeer", "ssl_min_protocol_version", "ssl_max_protocol_version", "krbsrvname", "gsslib",
    "service", "target_session_attrs", "load_balance_hosts", "gssdelegation", "require_auth"};
// clang-format on

bool IsKeyword(std::string_view key) {
  for (std::string_view k : kKeywords) {
    if (k == key) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Pair {
  std::string key;
  std::string value;
};

// Parses key=value pairs; values may be single-quoted with backslash escapes.
std::vector<Pair> ParsePairs(std::string_view s) {
  std::vector<Pair> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    size_t key_start = i;
    while (i < s.size() && s[i] != '=' && !IsBlank(s[i])) ++i;
    std::string key(s.substr(key_start, i - key_start));
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '=') ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      while (i < s.size() && s[i] != '\'') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
      ++i;
    } else {
      while (i < s.size() && !IsBlank(s[i])) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
    }
    out.push_back({std::move(key), std::move(value)});
  }
  return out;
}

std::string Quote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

struct Keepalive {
  std::string_view key;
  std::string_view value;
};

constexpr std::array<Keepalive, 4> kKeepalives = {
    {{"keepalives", "1"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}}};

}  // namespace

std::string ToLibpqConnString(std::string_view dsn) {
  if (dsn.starts_with("postgres://") || dsn.starts_with("postgresql://")) {
    if (dsn.find("connect_timeout=") != std::string_view::npos) return std::string(dsn);
    return std::string(dsn) + (dsn.find('?') == std::string_view::npos ? "?" : "&") + "connect_timeout=5";
  }
  std::string out;
  std::string options;
  bool has_timeout = false;
  for (const Pair& p : ParsePairs(dsn)) {
    if (p.key == "options") {
      options = p.value + (options.empty() ? "" : " " + options);
      continue;
    }
    if (!IsKeyword(p.key)) {
      if (!options.empty()) options.push_back(' ');
      options += "-c " + p.key + "=" + p.value;
      continue;
    }
    if (p.key == "connect_timeout") has_timeout = true;
    if (!out.empty()) out.push_back(' ');
    out += p.key + "=" + Quote(p.value);
  }
  if (!options.empty()) out += (out.empty() ? "" : " ") + std::string("options=") + Quote(options);
  if (!has_timeout) out += (out.empty() ? "" : " ") + std::string("connect_timeout=5");
  return out;
}

std::string WithKeepalives(std::string_view conn_string) {
  const bool uri = conn_string.starts_with("postgres://") || conn_string.starts_with("postgresql://");
  std::vector<std::string> given;
  if (uri) {
    size_t query = conn_string.find('?');
    std::string_view rest = query == std::string_view::npos ? "" : conn_string.substr(query + 1);
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      given.emplace_back(pair.substr(0, pair.find('=')));
      rest = amp == std::string_view::npos ? "" : rest.substr(amp + 1);
    }
  } else {
    for (Pair& p : ParsePairs(conn_string)) given.push_back(std::move(p.key));
  }
  std::string out(conn_string);
  bool has_query = out.find('?') != std::string::npos;
  for (const Keepalive& k : kKeepalives) {
    if (std::find(given.begin(), given.end(), k.key) != given.end()) continue;
    if (uri) {
      out += has_query ? "&" : "?";
      has_query = true;
    } else if (!out.empty()) {
      out.push_back(' ');
    }
    out += std::string(k.key) + "=" + std::string(k.value);
  }
  return out;
}

}  // namespace db
