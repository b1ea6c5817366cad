#include "medialib/app/real_path.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "util/userpath.h"

namespace medialib::app {
namespace {

std::string Resolve(const std::string& absolute) {
  std::unique_ptr<char, decltype(&free)> real(realpath(absolute.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : "";
}

}  // namespace

std::string RealLibraryPath(const std::string& user_id, std::string_view path) {
  std::string written = domain::NormalizeScanPath(path);
  auto home = util::GetUserHomeDir(user_id);
  auto full = util::ResolveInHome(user_id, written, util::HomeAccess::kResolved);
  if (!home || !full) return written;
  std::string real_home = Resolve(*home);
  std::string real = Resolve(*full);
  if (real_home.empty() || real.empty()) return written;
  if (real == real_home) return "/";
  if (!real.starts_with(real_home + "/")) return written;
  return real.substr(real_home.size());
}

util::Status CheckRealPathOverlap(const std::string& user_id, const std::string& path,
                                  const std::vector<domain::MediaLibrary>& libraries,
                                  const std::vector<uint64_t>& merge_ids) {
  const std::string real = RealLibraryPath(user_id, path);
  for (const domain::MediaLibrary& library : libraries) {
    if (std::find(merge_ids.begin(), merge_ids.end(), library.ID) != merge_ids.end()) continue;
    const std::string other = RealLibraryPath(user_id, library.Path);
    switch (domain::GetPathConflictType(real, other)) {
      case domain::PathConflictType::kPathConflictNone:
        break;
      case domain::PathConflictType::kPathConflictSame:
        return util::Fail(fmt::format("路径已被其他媒体库使用: {} (媒体库ID: {})", path, library.ID));
      case domain::PathConflictType::kPathConflictInside:
        return util::Fail(
            fmt::format("路径被其他媒体库包含: {} 是 {} 的子路径 (媒体库ID: {})", path, library.Path, library.ID));
      case domain::PathConflictType::kPathConflictContains:
        return util::Fail(
            fmt::format("路径包含其他媒体库的路径: {} 包含 {} (媒体库ID: {})", path, library.Path, library.ID));
    }
  }
  return util::Ok();
}

}  // namespace medialib::app
