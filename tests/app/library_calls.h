#pragma once

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <pqxx/pqxx>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/service_process.h"
#include "support/fake_tmdb.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app::testing {

inline httplib::Headers User(const std::string& uid) { return {{"X-Wq-User-Id", uid}, {"X-Wq-Device-Id", "d1"}}; }

// A service that asks the fake TMDB and keeps its users' homes below home,
// with the settings of `extra` besides.
inline ServiceProcess::Env ServiceEnv(const testsupport::FakeTMDB& tmdb, const std::string& home,
                                      const ServiceProcess::Env& extra = {}) {
  ServiceProcess::Env env{{"TMDB_BASE_URL", tmdb.BaseURL()},
                          {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                          {"ZEQ_MOVIE_HOME_ROOT", home}};
  for (const auto& [key, value] : extra) env[key] = value;
  return env;
}

// Copies the test video to rel below home, making its folders.
inline void Place(const std::string& home, const std::string& rel, const std::string& video) {
  std::filesystem::create_directories(std::filesystem::path(home + rel).parent_path());
  std::filesystem::copy_file(testsupport::TestVideo(video), home + rel,
                             std::filesystem::copy_options::overwrite_existing);
}

// The user's one library as the API shows it; null without exactly one.
inline util::Json Library(ServiceProcess& service, const std::string& uid) {
  auto res = service.Client().Get("/medialib", User(uid));
  if (!res || res->status != 200) return util::Json();
  util::Json libraries = util::Json::parse(res->body);
  return libraries.is_array() && libraries.size() == 1 ? libraries[0] : util::Json();
}

// The id of the user's one library, "" without exactly one.
inline std::string LibraryID(ServiceProcess& service, const std::string& uid) {
  util::Json library = Library(service, uid);
  return library.is_object() ? std::to_string(library["id"].get<uint64_t>()) : "";
}

inline int Post(ServiceProcess& service, const std::string& uid, const std::string& path,
                const std::string& body = "") {
  auto res = service.Client().Post(path, User(uid), body, "application/json");
  return res ? res->status : 0;
}

// The user's shown file rows and library row as stored.
struct Stored {
  std::set<std::string> files;               // of films, episodes and plain videos
  std::map<std::string, std::string> types;  // path -> item type of those rows
  std::map<std::string, int64_t> sizes;      // path -> recorded file size
  std::string status;                        // of the library
  std::string error_message;                 // of the library
};

// The status and error message of the user's library row, read without
// touching the catalogue's table.
inline std::pair<std::string, std::string> LibraryRow(const std::string& dsn, const std::string& uid) {
  try {
    pqxx::connection conn(dsn);
    pqxx::nontransaction tx(conn);
    for (const auto& row :
         tx.exec_params("SELECT status, error_message FROM media_libraries WHERE user_id = $1", uid)) {
      return {row[0].as<std::string>(), row[1].as<std::string>()};
    }
  } catch (const std::exception&) {
    // the database is away
  }
  return {};
}

inline Stored Read(const std::string& dsn, const std::string& uid) {
  Stored stored;
  std::tie(stored.status, stored.error_message) = LibraryRow(dsn, uid);
  try {
    pqxx::connection conn(dsn);
    pqxx::nontransaction tx(conn);
    for (const auto& row :
         tx.exec_params("SELECT path, item_type, file_size FROM media_items WHERE user_id = $1 AND gone_at IS NULL AND "
                        "item_type IN ('Movie', 'Episode', 'Video')",
                        uid)) {
      const std::string path = row[0].as<std::string>();
      stored.files.insert(path);
      stored.types[path] = row[1].as<std::string>();
      stored.sizes[path] = row[2].as<int64_t>();
    }
  } catch (const std::exception&) {
    // the database is away
  }
  return stored;
}

// The failure records the service prints when asked, one line each.
inline std::vector<std::string> PrintedFailures(ServiceProcess& service, const std::string& uid) {
  const std::string id = LibraryID(service, uid);
  const size_t from = service.Output().size();
  if (Post(service, uid, "/medialib/" + id + "/meta-failures/log") != 200) return {};
  service.WaitOutput(fmt::format("媒体库ID: {}\n", id));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::string> lines;
  const std::string output = service.Output().substr(from);
  const std::string detail = "详情: ";
  for (size_t at = output.find(detail + "path="); at != std::string::npos; at = output.find(detail + "path=", at + 1)) {
    lines.push_back(output.substr(at + detail.size(), output.find('\n', at) - at - detail.size()));
  }
  return lines;
}

}  // namespace app::testing
