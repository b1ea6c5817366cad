#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace util {

struct DatabaseConfig {
  std::string DSN;
};

struct TMDBConfig {
  std::string APIKey;
  std::string Language;
  std::string BaseURL;
  int TimeoutMS = 0;
};

// The process configuration: built-in defaults overlaid with the environment.
// Built once by GetConfig; only Debug is written afterwards, at start-up.
struct Config {
  std::string AppName;
  int Port = 0;
  std::string Host;
  bool Debug = false;
  std::string Version;
  DatabaseConfig Database;
  TMDBConfig TMDB;
  // Exact origins admitted by CORS (CORS_ALLOWED_ORIGINS, comma-separated).
  std::vector<std::string> CORSAllowedOrigins;
  // Peers whose identity headers are believed besides loopback
  // (ZEQ_MOVIE_TRUSTED_PEERS, comma-separated addresses).
  std::vector<std::string> TrustedPeers;
  // Names under which the platform's gateway reaches the service, accepted
  // as Host besides loopback and Host (ZEQ_MOVIE_GATEWAY_HOSTS,
  // comma-separated; none by default).
  std::vector<std::string> GatewayHosts;
  // Users who may change process-wide state: log levels, the service
  // debug view (ZEQ_MOVIE_OPERATOR_USERS, comma-separated ids; none by default).
  std::vector<std::string> OperatorUsers;
  // Routes that switch process-wide debug recording (ZEQ_MOVIE_DEBUG_ROUTES
  // "1" or "true"; off by default).
  bool DebugRoutes = false;

  // Host and port joined by a colon, as given (no brackets for IPv6).
  std::string ListenAddr() const;
};

inline constexpr char kDefaultTMDBBaseURL[] = "https://api.themoviedb.org/3";
inline constexpr char kBuiltinDSN[] =
    "host=/rizuvu/var/postgres-runtime user=zeq dbname=zeq port=5432 sslmode=disable TimeZone=UTC";

Config& GetConfig();
Config GetDefaultConfig();
// The variable's text as it is set; empty when it is unset: the one reader
// of the texts that configure the process.
std::string Env(const char* name);
// The variable read as a decimal whole number, blanks around it ignored:
// the one reader of the numbers that tune the process (limits, widths,
// timeouts, sizes). None when it is unset, not such a number or outside
// [low, high].
std::optional<int64_t> WholeNumberFromEnv(const char* name, int64_t low, int64_t high);

// The build stamps, fixed when the program is built.
struct AppVersion {
  std::string Version;
  std::string Build;
};

}  // namespace util
