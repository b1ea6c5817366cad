/*
 * Brings library paths to one normal form and checks them: that one was given, that it names a
 * folder in the user's home, and how two of them overlap. GetPathConflictType normalises both
 * sides through NormalizeScanPath, and PathConflictError turns its answer into a refusal.
 * ValidatePathExists does not normalise, so it checks the path just as the caller passes it.
 */
#include "medialib/domain/library_path.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace medialib::domain {

std::string NormalizeScanPath(std::string_view path) {
  std::string_view trimmed = util::TrimSpace(path);
  if (trimmed.empty()) return "";
  // The path is rooted before it is cleaned, so that ".." has a root to stop at. For example "
  // films/../tv/ " is trimmed, becomes "/films/../tv/" and ends as "/tv".
  std::string rooted = trimmed.starts_with('/') ? std::string(trimmed) : "/" + std::string(trimmed);
  std::string cleaned = util::CleanPath(rooted);
  if (cleaned.empty() || cleaned == ".") return "/";
  return cleaned;
}

util::Result<std::string> NormalizeAndValidatePath(std::string_view path) {
  std::string normalized = NormalizeScanPath(path);
  if (normalized.empty()) return util::Fail(kErrPathRequired);
  return normalized;
}

util::Status ValidatePathExists(std::string_view user_id, std::string_view path) {
  auto unavailable = [&](util::Error cause) {
    return util::FailWrap(fmt::format("scan path unavailable: {}", path), std::move(cause));
  };
  auto full = util::ResolveInHome(user_id, path, util::HomeAccess::kResolved);
  if (!full) return unavailable(full.error());
  struct stat st {};
  // The error names the home-relative path, not the resolved one, so the message does not show
  // where the home lies.
  if (::stat(full->c_str(), &st) != 0) return unavailable(FileSystemError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) {
    return util::FailWrap(fmt::format("scan path is not directory: {}", path), util::Error(kErrPathNotDirectory));
  }
  return util::Ok();
}

PathConflictType GetPathConflictType(std::string_view a, std::string_view b) {
  std::string pa = NormalizeScanPath(a);
  std::string pb = NormalizeScanPath(b);
  // Equality is settled first, so the two tests below see different paths only. "/films/new"
  // against "/films" is inside; with the arguments swapped it contains.
  if (pa == pb) return PathConflictType::kPathConflictSame;
  if (util::IsPathInDirectory(pa, pb)) return PathConflictType::kPathConflictInside;
  if (util::IsPathInDirectory(pb, pa)) return PathConflictType::kPathConflictContains;
  return PathConflictType::kPathConflictNone;
}

// The three kinds of overlap share one identity, so callers recognise a refusal without knowing
// its kind; only the text tells them apart. `conflict` must be the relation of `p` to the library,
// as the reverse would swap the inside and contains messages.
std::optional<util::Error> PathConflictError(std::string_view p, std::string_view library_path, uint64_t id,
                                             PathConflictType conflict) {
  switch (conflict) {
    case PathConflictType::kPathConflictSame:
      return util::Error(fmt::format("路径已被其他媒体库使用: {} (媒体库ID: {})", p, id), kErrLibraryPathRefused);
    case PathConflictType::kPathConflictInside:
      return util::Error(fmt::format("路径被其他媒体库包含: {} 是 {} 的子路径 (媒体库ID: {})", p, library_path, id),
                         kErrLibraryPathRefused);
    case PathConflictType::kPathConflictContains:
      return util::Error(fmt::format("路径包含其他媒体库的路径: {} 包含 {} (媒体库ID: {})", p, library_path, id),
                         kErrLibraryPathRefused);
    case PathConflictType::kPathConflictNone:
      break;
  }
  return std::nullopt;
}

}  // namespace medialib::domain
