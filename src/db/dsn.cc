#include "db/dsn.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <vector>

namespace db {
namespace {
namespace dsn_cc {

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

// The pairs of a key=value string, or what keeps it from parsing.
struct Pairs {
  std::vector<Pair> pairs;
  std::string fault;
};

// Parses key=value pairs; values may be single-quoted with backslash
// escapes. A word without "=" is a fault, never a key: it is most often the
// rest of an unquoted value, a password's second word.
Pairs ParsePairs(std::string_view s) {
  Pairs out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    size_t key_start = i;
    while (i < s.size() && s[i] != '=' && !IsBlank(s[i])) ++i;
    std::string key(s.substr(key_start, i - key_start));
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') {
      if (out.fault.empty()) out.fault = "a word without \"=\"";
      continue;
    }
    if (key.empty() && out.fault.empty()) out.fault = "a value without key";
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      while (i < s.size() && s[i] != '\'') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
      if (i >= s.size() && out.fault.empty()) out.fault = "a quoted value without its closing quote";
      ++i;
    } else {
      while (i < s.size() && !IsBlank(s[i])) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value.push_back(s[i++]);
      }
    }
    if (!key.empty()) out.pairs.push_back({std::move(key), std::move(value)});
  }
  return out;
}

bool IsURI(std::string_view dsn) { return dsn.starts_with("postgres://") || dsn.starts_with("postgresql://"); }

// Where libpq finds the '?' that begins a URI's query, npos without one:
// past the user part (up to an '@' before any '/'), past each host and port
// (an IPv6 address in brackets may hold any character but ']'), and past
// the database name.
size_t QueryStart(std::string_view uri) {
  size_t p = uri.find("://") + 3;
  if (size_t user_end = uri.find_first_of("@/", p); user_end != std::string_view::npos && uri[user_end] == '@') {
    p = user_end + 1;
  }
  for (;;) {
    if (p < uri.size() && uri[p] == '[') {
      p = uri.find(']', p);
      if (p == std::string_view::npos) return p;
    }
    p = uri.find_first_of("/?,", p);
    if (p == std::string_view::npos || uri[p] != ',') break;
    ++p;
  }
  return p != std::string_view::npos && uri[p] == '/' ? uri.find('?', p) : p;
}

// The connection keywords a URI sets, by the parts it has; only names of
// the keyword table, so that no piece of a value can be named.
std::vector<std::string> URIKeys(std::string_view uri) {
  std::vector<std::string> keys;
  const size_t q = QueryStart(uri);
  const size_t after_scheme = uri.find("://") + 3;
  std::string_view rest = uri.substr(after_scheme, q == std::string_view::npos ? q : q - after_scheme);
  std::string_view query = q == std::string_view::npos ? "" : uri.substr(q + 1);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    if (userinfo.substr(0, userinfo.find(':')).size() > 0) keys.push_back("user");
    if (userinfo.find(':') != std::string_view::npos) keys.push_back("password");
    authority = authority.substr(at + 1);
  }
  if (!authority.empty()) keys.push_back("host");
  // A port follows the host, after the bracket of an IPv6 address.
  size_t address_end = authority.starts_with('[') ? authority.find(']') : 0;
  if (address_end != std::string_view::npos && authority.find(':', address_end) != std::string_view::npos) {
    keys.push_back("port");
  }
  if (slash != std::string_view::npos && slash + 1 < rest.size()) keys.push_back("dbname");
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && IsKeyword(pair.substr(0, eq))) keys.emplace_back(pair.substr(0, eq));
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
  }
  return keys;
}

util::Error InvalidDSN(std::string_view fault, const std::vector<std::string>& keys) {
  std::string text = "invalid POSTGRES_DSN: " + std::string(fault) + " (keys: ";
  for (size_t i = 0; i < keys.size(); ++i) text += (i == 0 ? "" : ", ") + keys[i];
  return util::Error(text + ")");
}

// libpq's own verdict on a URI: whether it parses and sets a connect
// timeout. Its message is not used: it quotes the value it stumbled on, a
// password as well.
bool LibpqReadsTimeout(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return false;
  bool timeout = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "connect_timeout" && o->val != nullptr) timeout = true;
  }
  PQconninfoFree(options);
  return timeout;
}

std::string Quote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// Adds "key=value" to the query of a URI, which may end in its own "?" or
// "&" already.
void AppendQueryParameter(std::string& uri, std::string_view pair) {
  const size_t query = QueryStart(uri);
  if (query == std::string::npos) {
    uri.push_back('?');
  } else if (query + 1 < uri.size() && !uri.ends_with('&')) {
    uri.push_back('&');
  }
  uri += pair;
}

struct Keepalive {
  std::string_view key;
  std::string_view value;
};

// What libpq says, by fragments of its fixed texts, and the kind of failure
// each names; the first that matches wins.
struct FailureKind {
  std::string_view fragment;
  std::string_view kind;
};
constexpr FailureKind kFailureKinds[] = {
    {"could not translate host name", "host name not resolved"},
    {"invalid integer value", "invalid connection option value"},
    {"invalid value for", "invalid connection option value"},
    {"invalid connection option", "invalid connection option"},
    {"password authentication failed", "authentication failed"},
    {"authentication", "authentication failed"},
    {"no password supplied", "authentication failed"},
    {"pg_hba.conf", "authentication failed"},
    {"role \"", "authentication failed"},
    {"database \"", "database does not exist"},
    {"timeout expired", "timeout"},
    {"Connection refused", "connection refused"},
    {"No such file or directory", "no server at the socket"},
    {"the database system is", "server starting or shutting down"},
    {"too many clients", "too many connections"},
    {"Network is unreachable", "network unreachable"},
    {"No route to host", "network unreachable"},
    {"SSL", "TLS failure"},
    {"invalid ", "invalid connection option value"},
};

std::string_view KindOfFailure(std::string_view message) {
  for (const FailureKind& k : kFailureKinds) {
    if (message.find(k.fragment) != std::string_view::npos) return k.kind;
  }
  return "connection failed";
}

constexpr std::array<Keepalive, 4> kKeepalives = {
    {{"keepalives", "1"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}}};

}  // namespace dsn_cc
}  // namespace

util::Result<std::string> ToLibpqConnString(std::string_view dsn) {
  if (dsn_cc::IsURI(dsn)) {
    std::vector<std::string> keys = dsn_cc::URIKeys(dsn);
    std::string out(dsn);
    if (std::find(keys.begin(), keys.end(), "connect_timeout") == keys.end()) {
      dsn_cc::AppendQueryParameter(out, "connect_timeout=5");
    }
    // Also refused: a URI that libpq reads otherwise than the parts above (a
    // '?' or '@' left unencoded in the user name), which would connect
    // without a timeout.
    if (!dsn_cc::LibpqReadsTimeout(out)) {
      return util::Fail(dsn_cc::InvalidDSN("not a connection URI that parses", keys));
    }
    return out;
  }
  dsn_cc::Pairs parsed = dsn_cc::ParsePairs(dsn);
  if (!parsed.fault.empty()) {
    std::vector<std::string> keys;
    for (const dsn_cc::Pair& p : parsed.pairs) keys.push_back(p.key);
    return util::Fail(dsn_cc::InvalidDSN(parsed.fault, keys));
  }
  std::string out;
  std::string options;
  bool has_timeout = false;
  for (const dsn_cc::Pair& p : parsed.pairs) {
    if (p.key == "options") {
      options = p.value + (options.empty() ? "" : " " + options);
      continue;
    }
    if (!dsn_cc::IsKeyword(p.key)) {
      if (!options.empty()) options.push_back(' ');
      options += "-c " + p.key + "=" + p.value;
      continue;
    }
    if (p.key == "connect_timeout") has_timeout = true;
    if (!out.empty()) out.push_back(' ');
    out += p.key + "=" + dsn_cc::Quote(p.value);
  }
  if (!options.empty()) out += (out.empty() ? "" : " ") + std::string("options=") + dsn_cc::Quote(options);
  if (!has_timeout) out += (out.empty() ? "" : " ") + std::string("connect_timeout=5");
  return out;
}

std::string WithKeepalives(std::string_view conn_string) {
  const bool uri = dsn_cc::IsURI(conn_string);
  std::vector<std::string> given;
  if (uri) {
    size_t query = dsn_cc::QueryStart(conn_string);
    std::string_view rest = query == std::string_view::npos ? "" : conn_string.substr(query + 1);
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      given.emplace_back(pair.substr(0, pair.find('=')));
      rest = amp == std::string_view::npos ? "" : rest.substr(amp + 1);
    }
  } else {
    for (dsn_cc::Pair& p : dsn_cc::ParsePairs(conn_string).pairs) given.push_back(std::move(p.key));
  }
  std::string out(conn_string);
  for (const dsn_cc::Keepalive& k : dsn_cc::kKeepalives) {
    if (std::find(given.begin(), given.end(), k.key) != given.end()) continue;
    std::string pair = std::string(k.key) + "=" + std::string(k.value);
    if (uri) {
      dsn_cc::AppendQueryParameter(out, pair);
    } else {
      out += (out.empty() ? "" : " ") + pair;
    }
  }
  return out;
}

std::string DescribeConnectFailure(std::string_view conn_string, std::string_view message) {
  std::vector<std::string> keys;
  if (dsn_cc::IsURI(conn_string)) {
    keys = dsn_cc::URIKeys(conn_string);
  } else {
    for (dsn_cc::Pair& p : dsn_cc::ParsePairs(conn_string).pairs) keys.push_back(std::move(p.key));
  }
  std::string text = "cannot connect to PostgreSQL (keys: ";
  for (size_t i = 0; i < keys.size(); ++i) text += (i == 0 ? "" : ", ") + keys[i];
  return text + "): " + std::string(dsn_cc::KindOfFailure(message));
}

namespace {
namespace dsn_cc {

// Whether the address part `value` that libpq read from a URI may be
// shown. A ':', '@' or '/' left unescaped in a password makes libpq read a
// piece of it into the host, port or database, so of a URI with a user
// part a value is shown only where the text after its last '@' holds it,
// and a user only where it is all the URI names before its first ':' or '@'.
bool ShownOfURI(std::string_view uri, std::string_view key, std::string_view value) {
  size_t at = uri.rfind('@');
  if (at == std::string_view::npos) return true;
  if (key == "user") {
    size_t start = uri.find("://") + 3;
    return uri.substr(start, uri.find_first_of(":@", start) - start) == value;
  }
  // Several hosts or ports are read as one list.
  std::string_view rest = uri.substr(at + 1);
  for (size_t begin = 0; begin <= value.size();) {
    size_t end = std::min(value.find(',', begin), value.size());
    if (rest.find(value.substr(begin, end - begin)) == std::string_view::npos) return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace dsn_cc
}  // namespace

std::string DescribeAddress(std::string_view conn_string) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(std::string(conn_string).c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return "an unreadable connection string";
  std::string text;
  for (std::string_view key : {"host", "hostaddr", "port", "dbname", "user"}) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (key != o->keyword || o->val == nullptr || *o->val == '\0') continue;
      std::string_view value(o->val);
      if (dsn_cc::IsURI(conn_string) && !dsn_cc::ShownOfURI(conn_string, key, value)) continue;
      bool plain = value.find_first_of(" \t\r\n'\\") == std::string_view::npos;
      text += (text.empty() ? "" : " ") + std::string(key) + "=" + (plain ? std::string(value) : dsn_cc::Quote(value));
    }
  }
  PQconninfoFree(options);
  return text.empty() ? "libpq's defaults" : text;
}

}  // namespace db
