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
  if (::stat(full->c_str(), &st) != 0) return unavailable(FileSystemError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) {
    return util::FailWrap(fmt::format("scan path is not directory: {}", path), util::Error(kErrPathNotDirectory));
  }
  return util::Ok();
}

PathConflictType GetPathConflictType(std::string_view a, std::string_view b) {
  std::string pa = NormalizeScanPath(a);
  std::string pb = NormalizeScanPath(b);
  if (pa == pb) return PathConflictType::kPathConflictSame;
  if (util::IsPathInDirectory(pa, pb)) return PathConflictType::kPathConflictInside;
  if (util::IsPathInDirectory(pb, pa)) return PathConflictType::kPathConflictContains;
  return PathConflictType::kPathConflictNone;
}

}  // namespace medialib::domain
