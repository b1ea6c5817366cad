#include "medialib/scan/file_walker.h"

#include <dirent.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/scan/mime_table.h"
#include "util/dirpath.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/userpath.h"

namespace medialib::scan {
namespace {

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

util::Result<std::vector<std::string>> ListNames(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
  if (!handle) return util::Fail(domain::FileSystemError("open", dir, errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return util::Fail(domain::FileSystemError("readdirent", dir, errno));
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The state of one walk.
struct MediaFileScanner::Walk {
  const MediaFileScanner& scanner;
  std::string user_id;
  std::optional<std::string> real_home;  // resolved on the first symbolic link
  ScanResult result;

  // The root is read through a link (its target was checked to lie in the
  // home); every entry below it is read without following links.
  util::Status Visit(const std::string& path, bool root = false) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return util::Fail(domain::FileSystemError("lstat", path, errno));
    if (root && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
      return util::Fail(domain::FileSystemError("stat", path, errno));
    }
    EntryInfo info{util::BasePath(path), S_ISDIR(st.st_mode), util::TimeFromTimespec(st.st_mtim)};
    if (scanner.ShouldSkip(path, info)) return util::Ok();
    result.DirLatestTime = std::max(result.DirLatestTime, info.ModTime);
    if (info.IsDir) {
      auto names = ListNames(path);
      if (!names) return util::Fail(names.error());
      for (const std::string& name : *names) {
        if (auto visited = Visit(path == "/" ? "/" + name : path + "/" + name); !visited) return visited;
      }
      return util::Ok();
    }
    if (scanner.options_.FileFilter && !scanner.options_.FileFilter(path, info)) return util::Ok();
    if (S_ISLNK(st.st_mode)) {
      auto target = LinkTargetInHome(path);
      if (!target) return util::Ok();
      st = *target;
    }
    std::string rel = util::TrimUserHomeDir(user_id, path);
    if (rel == path) return util::Ok();
    result.FilePaths.push_back(std::move(rel));
    result.Files.push_back(
        {static_cast<int64_t>(st.st_size), util::TimeFromTimespec(st.st_mtim), util::TimeFromTimespec(st.st_ctim)});
    if (result.LatestTime == util::SysTime{} || info.ModTime > result.LatestTime) result.LatestTime = info.ModTime;
    return util::Ok();
  }

  // The target of a link that resolves to a regular file of the home.
  std::optional<struct stat> LinkTargetInHome(const std::string& path) {
    if (!real_home) {
      auto home = util::GetUserHomeDir(user_id);
      real_home = home ? RealPath(*home).value_or("") : "";
    }
    auto target = RealPath(path);
    struct stat st {};
    if (!target || real_home->empty() || !util::IsPathInDirectory(*target, *real_home) ||
        stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    return st;
  }
};

util::Result<ScanResult> MediaFileScanner::ScanUserDirectory(const std::string& root_text) const {
  // The cleaned root must name the same user, so ".." cannot walk into another home.
  std::string root = util::CleanPath(root_text);
  std::string user_id = ExtractUserIdFromPath(root_text);
  if (user_id.empty() || ExtractUserIdFromPath(root) != user_id) {
    return util::Fail(fmt::format("无法从路径中提取用户ID: {}", root_text));
  }
  std::string rel = util::TrimUserHomeDir(user_id, root);
  if (auto inside = util::ResolveInHome(user_id, rel, util::HomeAccess::kResolved); !inside) {
    return util::Fail(inside.error());
  }
  struct stat st {};
  if (stat(root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return util::FailWrap(fmt::format("scan path is not directory: {}", rel),
                          util::Error(domain::kErrPathNotDirectory));
  }
  Walk walk{*this, user_id, std::nullopt, {}};
  if (auto walked = walk.Visit(root, true); !walked) return util::Fail(walked.error());
  walk.result.DirPath = std::move(rel);
  return std::move(walk.result);
}

bool MediaFileScanner::ShouldSkip(const std::string& path, const EntryInfo& info) const {
  bool hidden = info.Name.starts_with('.');
  if (options_.SkipHiddenFiles && !info.IsDir && hidden) return true;
  if (options_.SkipHiddenDirs && info.IsDir && hidden) {
    const auto& allowed = options_.AllowedHiddenDirs;
    return std::find(allowed.begin(), allowed.end(), info.Name) == allowed.end();
  }
  return options_.ExtraSkip && options_.ExtraSkip(path, info);
}

std::string ExtractUserIdFromPath(std::string_view path) {
  std::string root = util::HomeRoot();
  if (!path.starts_with(root)) return "";
  std::string_view rest = path.substr(root.size());
  if (!rest.starts_with('/')) return "";
  rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('/')));
}

bool IsVideoFileName(std::string_view name) {
  MimeLookup lookup = GetMimeTypeFromFilename(name);
  return !lookup.Type.empty() && lookup.IsVideo && util::ToLower(lookup.Type).starts_with("video/");
}

MediaFileScanner NewVideoFileScanner() {
  MediaFileScannerOptions options;
  options.SkipHiddenFiles = true;
  options.SkipHiddenDirs = true;
  options.FileFilter = [](const std::string&, const EntryInfo& info) { return IsVideoFileName(info.Name); };
  return MediaFileScanner(std::move(options));
}

}  // namespace medialib::scan
