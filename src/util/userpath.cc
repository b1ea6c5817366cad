/*
 * Builds the paths of user homes, caches and logs from roots that the environment can override.
 * Functions that map a user ID to a path go through GetUserHomeDir, which validates the ID before
 * it becomes a path component. ResolveInHome joins and cleans a relative path, then checks it
 * against the home, by text alone or also with symbolic links followed. The cache helpers also try
 * to create the folder they name.
 */
#include "util/userpath.h"

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>

#include "util/beneath.h"
#include "util/config.h"
#include "util/dirpath.h"
#include "util/mkdirs.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/utf8.h"

namespace util {
namespace {
namespace userpath_cc {

std::string EnvOr(const char* name, const char* def) {
  std::string value = Env(name);
  return CleanPath(value.empty() ? def : value);
}

// The result of MakeDirs is dropped, so the path comes back even when the folder could not be
// made, with no sign of it to the caller.
std::string JoinAndCreate(const std::string& root, std::initializer_list<std::string_view> parts) {
  std::string dir = root;
  for (std::string_view part : parts) dir = JoinPath({dir, part});
  (void)MakeDirs(dir);
  return dir;
}

// The path with every symbolic link along it replaced by its target, also a
// link whose target does not exist (the target is where a write through it
// would land). Missing components stay as they are. Null after too many
// links (a loop).
std::optional<std::string> ResolveLinks(const std::string& path) {
  std::deque<std::string> pending;
  for (const std::string& part : Split(path, "/")) pending.push_back(part);
  // The walk starts at the root, so the path is taken as absolute.
  std::string resolved = "/";
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = DirPath(resolved);
      continue;
    }
    std::string next = JoinPath({resolved, part});
    struct stat st;
    if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return std::nullopt;
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(next, ec).string();
    if (ec) return std::nullopt;
    std::vector<std::string> parts = Split(target, "/");
    // The target goes before what is left of the path. A relative one continues from the link's
    // own folder, which resolved still holds: /a/b with b linked to ../c walks .., then c, and
    // ends at /c.
    pending.insert(pending.begin(), parts.begin(), parts.end());
    if (target.starts_with('/')) resolved = "/";
  }
  return resolved;
}

}  // namespace userpath_cc
}  // namespace

std::string HomeRoot() { return userpath_cc::EnvOr("ZEQ_MOVIE_HOME_ROOT", "/rizuvu/run/mnt/home"); }
std::string AppCacheRoot() { return userpath_cc::EnvOr("ZEQ_MOVIE_CACHE_DIR", "/rizuvu/cache"); }
std::string StorageCacheRoot() { return userpath_cc::EnvOr("ZEQ_MOVIE_STORAGE_CACHE_DIR", "/rizuvu/var/cache"); }
std::string LogRoot() { return userpath_cc::EnvOr("ZEQ_MOVIE_LOG_DIR", "/rizuvu/var/log"); }

Status ValidateUserID(std::string_view uid) {
  // The limit counts bytes, not characters. One or two dots would pass the character checks below,
  // yet name the home root itself or its parent once joined.
  if (uid.empty() || uid.size() > 128 || uid == "." || uid == "..") return Fail(kErrInvalidUserID);
  bool ok = true;
  ForEachRune(uid, [&](char32_t cp, size_t, size_t len) {
    // A slash would split the ID into several components. The one-byte replacement character marks
    // malformed UTF-8; a U+FFFD really in the text is three bytes long and passes.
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

// The result is empty for an invalid ID, a path outside the home and the home itself alike.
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
  // Cleaning comes before the check, so .. is already applied: home /h/u with ../v gives /h/v.
  std::string full = JoinPath({*home, "/" + std::string(rel)});
  if (!IsPathInDirectory(full, *home)) return Fail(kErrOutsideHome);
  if (access == HomeAccess::kResolved) {
    // The home is resolved too, since a link in the home root would otherwise make the resolved
    // path look outside it. Only the check uses these results; the caller gets the unresolved
    // path.
    std::optional<std::string> real_home = userpath_cc::ResolveLinks(*home);
    std::optional<std::string> real = userpath_cc::ResolveLinks(full);
    if (!real_home || !real || !IsPathInDirectory(*real, *real_home)) return Fail(kErrOutsideHome);
  }
  return full;
}

std::string JoinCacheDir(std::initializer_list<std::string_view> parts) {
  return userpath_cc::JoinAndCreate(AppCacheRoot(), parts);
}

std::string JoinStoreageCacheDir(std::initializer_list<std::string_view> parts) {
  return userpath_cc::JoinAndCreate(StorageCacheRoot(), parts);
}

}  // namespace util
