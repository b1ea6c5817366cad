#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Where the platform keeps user homes and the application's caches and logs.
// Each fixed location can be moved by an environment variable, so that tests
// and local runs need no root-owned folders.
std::string HomeRoot();          // ZEQ_MOVIE_HOME_ROOT, default /rizuvu/run/mnt/home
std::string AppCacheRoot();      // ZEQ_MOVIE_CACHE_DIR, default /rizuvu/cache
std::string StorageCacheRoot();  // ZEQ_MOVIE_STORAGE_CACHE_DIR, default /rizuvu/var/cache
std::string LogRoot();           // ZEQ_MOVIE_LOG_DIR, default /rizuvu/var/log

inline constexpr ErrorId kErrInvalidUserID{"invalid user id"};
inline constexpr ErrorId kErrOutsideHome{"path is outside the user's home"};

// A user id becomes a path element, a service key and an event topic: 1 to
// 128 bytes, no "/", "\", NUL, control or white-space character, not "." or "..".
Status ValidateUserID(std::string_view uid);

// The user's home: the home root joined with the id. Refuses an invalid id.
Result<std::string> GetUserHomeDir(std::string_view uid);
// The path without the user's home in front, when it lies in the home (at a
// "/" boundary); otherwise unchanged.
std::string TrimUserHomeDir(std::string_view uid, std::string_view path);
// The home joined with a home-relative path, lexically cleaned. The result
// may lie outside the home; a file of the home is opened through
// OpenInUserHome (home_fd.h), never by this path.
Result<std::string> BuildFullPath(std::string_view uid, std::string_view rel);
// The path below the home without its leading "/", trimmed; "" outside the
// home or for the home itself.
std::string BuildMediaMetaParsePath(std::string_view uid, std::string_view path);

enum class HomeAccess {
  kLexical,   // the cleaned path must lie in the home
  kResolved,  // also its target with every link resolved, dangling ones too
};
// The absolute path of a home-relative path, refused with kErrOutsideHome
// when it leaves the user's home. A name only: what is opened below the
// home goes through OpenInUserHome, which resolves each link against the
// descriptor it was read from. kResolved resolves links by path string and
// serves only the validation of a library path, which the walk of a scan
// opens through the descriptors again.
Result<std::string> ResolveInHome(std::string_view uid, std::string_view rel,
                                  HomeAccess access = HomeAccess::kResolved);

// Cache folders below the application cache and the storage cache; each is
// created (mode 0755) on the way, a failure shows when it is written.
std::string JoinCacheDir(std::initializer_list<std::string_view> parts);
std::string JoinStoreageCacheDir(std::initializer_list<std::string_view> parts);

}  // namespace util
