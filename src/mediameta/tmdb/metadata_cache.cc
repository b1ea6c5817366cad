/*
 * Stores TMDB answers on disk as JSON envelopes that carry the identity of their request beside
 * the payload. A read hashes the key to a path, parses the file and checks the identity before it
 * hands out the payload; a file that fails these checks is deleted and counts as a miss. A write
 * creates the directory, then replaces the file through a temporary one. Where a size bound is
 * set, it is told of files used, added and removed, so its records follow the directory.
 */
#include "mediameta/tmdb/metadata_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "logging/eventlog.h"
#include "logging/logger_manager.h"
#include "util/config.h"
#include "util/mkdirs.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace mediameta::tmdb {
namespace {
namespace metadata_cache_cc {

// Hashing gives a name of fixed length, free of separators, whatever the key contains. Each byte
// becomes two digits, high half first: 0xa7 gives "a7".
std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

util::Error FileError(std::string_view op, const std::string& path, int err) {
  return util::Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

// Empty and zero fields are left out, and SameIdentity relies on that. A new identity field
// belongs in both: written here alone, a difference goes unnoticed; compared there alone, each
// request that sets it misses.
util::Json Envelope(const CacheEvent& id, util::Json payload) {
  util::Json out = util::Json::object();
  out["resource"] = id.Resource;
  if (!id.Language.empty()) out["language"] = id.Language;
  if (!id.TMDBID.empty()) out["tmdbId"] = id.TMDBID;
  if (id.SeasonNumber != 0) out["seasonNumber"] = id.SeasonNumber;
  if (id.EpisodeNumber != 0) out["episodeNumber"] = id.EpisodeNumber;
  if (!id.Query.empty()) out["query"] = id.Query;
  if (id.Year != 0) out["year"] = id.Year;
  out["payload"] = std::move(payload);
  return out;
}

// True when the envelope's identity fields equal those of the request,
// absent keys counting as empty or 0.
bool SameIdentity(const util::Json& envelope, const CacheEvent& id) {
  auto text = [&](const char* key, const std::string& want) {
    auto it = envelope.find(key);
    if (it == envelope.end()) return want.empty();
    // The type is tested before the value is taken, so a field of another type is a mismatch, not
    // an exception.
    return it->is_string() && it->get_ref<const std::string&>() == want;
  };
  auto number = [&](const char* key, int want) {
    auto it = envelope.find(key);
    if (it == envelope.end()) return want == 0;
    // Compared as 64 bits: narrowed to int, a stored 4294967297 could pass for 1.
    return it->is_number_integer() && it->get<int64_t>() == want;
  };
  // Envelope writes "resource" even when it is empty, so a file without it is no envelope of this
  // cache.
  return envelope.contains("resource") && text("resource", id.Resource) && text("language", id.Language) &&
         text("tmdbId", id.TMDBID) && number("seasonNumber", id.SeasonNumber) &&
         number("episodeNumber", id.EpisodeNumber) && text("query", id.Query) && number("year", id.Year);
}

util::Result<std::optional<std::string>> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();  // no file, or no folder
    return std::unexpected(FileError("open", path, errno));
  }
  std::string data;
  char buffer[16384];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    // A signal interrupted the call before it read anything; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(fd);
      return std::unexpected(FileError("read", path, err));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return std::optional<std::string>(std::move(data));
}

// Writes `data` to `path` through "<path>.tmp" and a rename; on any failure
// the temporary file is removed.
util::Status WriteAtomically(const std::string& path, std::string_view data) {
  // The temporary file lies beside its target, so the rename stays within one filesystem and a
  // reader finds either the old file or the new one, not a half-written one.
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(FileError("open", temp, errno));
  auto discard = [&](std::string_view op, int err) {
    unlink(temp.c_str());
    return std::unexpected(FileError(op, temp, err));
  };
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return discard("write", err);
    }
    // write may take fewer bytes than asked for; the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  // close can report a delayed write error, so it is checked before the rename puts the file in
  // place. errno is read as an argument before discard calls unlink, which could change it.
  if (close(fd) != 0) return discard("close", errno);
  if (std::rename(temp.c_str(), path.c_str()) != 0) return discard("rename", errno);
  return util::Ok();
}

}  // namespace metadata_cache_cc
}  // namespace

std::string metadataCache::fileName(std::string_view key) const { return metadata_cache_cc::Sha256Hex(key) + ".json"; }

std::string metadataCache::cachePath(std::string_view key) const { return rootDir + "/" + fileName(key); }

util::Result<std::optional<util::Json>> metadataCache::readPayload(std::string_view key,
                                                                   const CacheEvent& identity) const {
  util::Result<std::optional<std::string>> data = metadata_cache_cc::ReadFile(cachePath(key));
  // A file that cannot be read is an error and stays on disk; just unusable contents lead to
  // removal below.
  if (!data) return std::unexpected(std::move(data.error()));
  if (!*data) return std::optional<util::Json>();
  util::Result<util::Json> envelope = util::ParseJson(**data);
  // The order matters: the parse must have succeeded before the envelope is looked into, and it
  // must be an object before its keys are searched.
  if (!envelope || !envelope->is_object() || !metadata_cache_cc::SameIdentity(*envelope, identity) ||
      !envelope->contains("payload")) {
    removeFile(key);
    return std::optional<util::Json>();
  }
  if (bound) bound->Used(fileName(key));
  return std::optional<util::Json>(std::move((*envelope)["payload"]));
}

util::Status metadataCache::writePayload(std::string_view key, const CacheEvent& identity, util::Json payload) const {
  util::Status written = util::MakeDirs(rootDir);
  if (!written) {
    written = util::FailWrap("create " + rootDir, written.error());
  } else {
    written = metadata_cache_cc::WriteAtomically(
        cachePath(key), util::DumpJson(metadata_cache_cc::Envelope(identity, std::move(payload))));
    // Reported once the rename has succeeded, under the same name that cachePath uses.
    if (written && bound) bound->Added(fileName(key));
  }
  if (!written) {
    // Both kinds of failure, directory and file, end up here, so each is counted once. The pacing
    // affects the warning alone; the caller gets the error each time.
    if (std::optional<int64_t> failures = writeWarnings.Count()) {
      using logging::eventlog::Field;
      logging::eventlog::Warn(
          logging::LoggerManager::GetInstance().GetLogger("media", {"tmdb-cache"}), "TMDB缓存写入失败",
          {Field("目录", std::string_view(rootDir)), Field("错误", std::string_view(written.error().message())),
           Field("失败次数", *failures)});
    }
  }
  return written;
}

void metadataCache::removeFile(std::string_view key) const {
  std::error_code ec;
  // The overload with an error code does not throw, so a file already gone is no problem.
  std::filesystem::remove(cachePath(key), ec);
  if (bound) bound->Removed(fileName(key));
}

std::optional<int64_t> writeFailurePacer::Count() {
  std::lock_guard lock(mu_);
  ++unreported_;
  std::chrono::steady_clock::time_point now = clock_();
  // The interval runs from the last warning, not the last failure. Failures at 0, 10, 50 and 70
  // seconds return 1, nothing, nothing and 3.
  if (last_ && now - *last_ < kInterval) return std::nullopt;
  last_ = now;
  return std::exchange(unreported_, 0);
}

void metadataCache::reset() {
  // A cache without a root returns before the bound or the loads in flight are touched.
  if (rootDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(rootDir, ec);
  if (bound) bound->Clear();
  group.Forget();
}

std::shared_ptr<metadataCache> newMetadataCache() {
  auto cache = std::make_shared<metadataCache>();
  std::string env = util::Env("ZEQ_MOVIE_TMDB_CACHE_DIR");
  // A blank value counts as unset. `dir` is a view into `env`, which must outlive it.
  std::string_view dir = util::TrimSpace(env);
  if (dir.empty()) {
    cache->rootDir = util::JoinStoreageCacheDir({"tmdb-metadata"});
  } else {
    cache->rootDir = util::JoinPath({dir, "tmdb-metadata"});
    (void)util::MakeDirs(cache->rootDir);
  }
  cache->bound = std::make_shared<util::BoundedCacheDir>(
      cache->rootDir, util::BoundedCacheDir::MaxBytesFromEnv("ZEQ_MOVIE_TMDB_CACHE_MAX_BYTES", kDefaultCacheMaxBytes));
  return cache;
}

std::string cacheKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  bool first = true;
  for (std::string_view part : parts) {
    // A flag, not a test for an empty key, so that an empty first part keeps its place: "" and "x"
    // give "|x".
    if (!first) key.push_back('|');
    key.append(part);
    first = false;
  }
  return key;
}

}  // namespace mediameta::tmdb
