/*
 * Builds the process settings by laying environment variables over built-in defaults. GetConfig
 * does this once, on its first call, and returns the same object afterwards, so later changes to
 * the environment do not reach it. A number that is malformed or out of range leaves the default
 * in place instead of stopping the start.
 */
#include "util/config.h"

#include <cstdlib>
#include <limits>
#include <mutex>

#include "util/text.h"

namespace util {
namespace {
namespace config_cc {

// The whole number of a setting that fits an int, or `def`.
int IntSetting(const char* name, int64_t low, int64_t high, int def) {
  // The bounds must themselves fit an int, or the cast would change the value.
  return static_cast<int>(WholeNumberFromEnv(name, low, high).value_or(def));
}

void OverlayText(const char* name, std::string& field) {
  std::string value = Env(name);
  // A variable set to empty text counts as unset and cannot blank a default.
  if (!value.empty()) field = std::move(value);
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& part : Split(text, ",")) {
    std::string_view item = TrimSpace(part);
    // Drops empty items, so "a, ,b" gives a and b, and an unset variable gives an empty list.
    if (!item.empty()) out.emplace_back(item);
  }
  return out;
}

}  // namespace config_cc
}  // namespace

std::string Config::ListenAddr() const { return Host + ":" + std::to_string(Port); }

Config GetDefaultConfig() {
  Config c;
  c.AppName = "zeq-movie";
  c.Port = 6678;
  c.Host = "127.0.0.1";
  c.Debug = false;
  c.Version = "dev";
  // Read here and not in GetConfig, so even the defaults depend on this variable.
  std::string dsn = Env("POSTGRES_DSN");
  c.Database.DSN = dsn.empty() ? kBuiltinDSN : dsn;
  c.TMDB.Language = "zh-CN";
  c.TMDB.BaseURL = kDefaultTMDBBaseURL;
  c.TMDB.TimeoutMS = 120000;
  return c;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from a null pointer, which getenv returns for an unset name.
  return value == nullptr ? "" : value;
}

std::optional<int64_t> WholeNumberFromEnv(const char* name, int64_t low, int64_t high) {
  std::optional<int64_t> value = ParseInt64(TrimSpace(Env(name)));
  // Both bounds are inclusive, and a value outside is refused, not clamped: PORT=70000 leaves
  // 6678.
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

Config& GetConfig() {
  static Config* config = [] {
    // Never deleted, so the reference stays valid even while static objects are destroyed at exit.
    auto* c = new Config(GetDefaultConfig());
    config_cc::OverlayText("APP_NAME", c->AppName);
    config_cc::OverlayText("HOST", c->Host);
    config_cc::OverlayText("APP_VERSION", c->Version);
    config_cc::OverlayText("TMDB_API_KEY", c->TMDB.APIKey);
    config_cc::OverlayText("TMDB_LANGUAGE", c->TMDB.Language);
    config_cc::OverlayText("TMDB_BASE_URL", c->TMDB.BaseURL);
    // 0 or less leaves the TMDB client and the scraper their own bounds.
    c->TMDB.TimeoutMS = config_cc::IntSetting("TMDB_TIMEOUT_MS", std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max(), c->TMDB.TimeoutMS);
    c->Port = config_cc::IntSetting("PORT", 1, 65535, c->Port);
    c->CORSAllowedOrigins = config_cc::CommaList(Env("CORS_ALLOWED_ORIGINS"));
    c->TrustedPeers = config_cc::CommaList(Env("ZEQ_MOVIE_TRUSTED_PEERS"));
    c->GatewayHosts = config_cc::CommaList(Env("ZEQ_MOVIE_GATEWAY_HOSTS"));
    c->OperatorUsers = config_cc::CommaList(Env("ZEQ_MOVIE_OPERATOR_USERS"));
    std::string debug_routes = Env("ZEQ_MOVIE_DEBUG_ROUTES");
    // The match is exact, so "TRUE" or "yes" leaves the routes off.
    c->DebugRoutes = debug_routes == "1" || debug_routes == "true";
    return c;
  }();
  return *config;
}

}  // namespace util
