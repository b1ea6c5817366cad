#include "util/userpath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "util/dirpath.h"
#include "util/mkdirs.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/utf8.h"

namespace util {
namespace {

std::string EnvOr(const char* name, const char* def) {
  const char* value = std::getenv(name);
  return CleanPath(value != nullptr && *value != '\0' ? value : def);
}

std::string JoinAndCreate(const std::string& root, std::initializer_list<std::string_view> parts) {
  std::string dir = root;
  for (std::string_view part : parts) dir = JoinPath({dir, part});
  (void)MakeDirs(dir);
  return dir;
}

// realpath of the deepest existing ancestor, with the missing tail appended.
std::string ResolveExisting(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  std::filesystem::path tail;
  while (!p.empty()) {
    auto resolved = std::filesystem::canonical(p, ec);
    if (!ec) return CleanPath((resolved / tail).string());
    if (p == p.root_path()) break;
    tail = p.filename() / tail;
    p = p.parent_path();
  }
  return path;
}

}  // namespace

std::string HomeRoot() { return EnvOr("ZEQ_MOVIE_HOME_ROOT", "/rizuvu/run/mnt/home"); }
std::string AppCacheRoot() { return EnvOr("ZEQ_MOVIE_CACHE_DIR", "/rizuvu/cache"); }
std::string StorageCacheRoot() { return EnvOr("ZEQ_MOVIE_STORAGE_CACHE_DIR", "/rizuvu/var/cache"); }
std::string LogRoot() { return EnvOr("ZEQ_MOVIE_LOG_DIR", "/rizuvu/var/log"); }

Status ValidateUserID(std::string_view uid) {
  if (uid.empty() || uid.size() > 128 || uid == "." || uid == "..") return Fail(kErrInvalidUserID);
  bool ok = true;
  ForEachRune(uid, [&](char32_t cp, size_t, size_t len) {
    if (cp == '/' || cp == '\\' || cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xA0) || IsSpace(cp) ||
        (cp == kReplacementChar && len == 1)) {
      ok = false;
    }
  });
  if (!ok) return Fail(kErrInvalidUserID);
  return Ok();
}

Result<std::string> GetUserHomeDir(std::string_view uid) {
  if (auto valid = ValidateUserID(uid); !valid) return Fail(valid.error());
  return JoinPath({HomeRoot(), uid});
}

std::string TrimUserHomeDir(std::string_view uid, std::string_view path) {
  auto home = GetUserHomeDir(uid);
  if (!home || !IsPathInDirectory(path, *home)) return std::string(path);
  return std::string(path.substr(home->size()));
}

Result<std::string> BuildFullPath(std::string_view uid, std::string_view rel) {
  auto home = GetUserHomeDir(uid);
  if (!home) return Fail(home.error());
  return JoinPath({*home, rel});
}

std::string BuildMediaMetaParsePath(std::string_view uid, std::string_view path) {
  auto home = GetUserHomeDir(uid);
  if (!home || !IsPathInDirectory(path, *home)) return "";
  std::string_view rest = path.substr(home->size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return std::string(TrimSpace(rest));
}

Result<std::string> ResolveInHome(std::string_view uid, std::string_view rel, HomeAccess access) {
  auto home = GetUserHomeDir(uid);
  if (!home) return Fail(home.error());
  std::string full = JoinPath({*home, "/" + std::string(rel)});
  if (!IsPathInDirectory(full, *home)) return Fail(kErrOutsideHome);
  if (access == HomeAccess::kResolved) {
    std::string real_home = ResolveExisting(*home);
    if (!IsPathInDirectory(ResolveExisting(full), real_home)) return Fail(kErrOutsideHome);
  }
  return full;
}

std::string JoinCacheDir(std::initializer_list<std::string_view> parts) {
  return JoinAndCreate(AppCacheRoot(), parts);
}

std::string JoinStoreageCacheDir(std::initializer_list<std::string_view> parts) {
  return JoinAndCreate(StorageCacheRoot(), parts);
}

}  // namespace util
