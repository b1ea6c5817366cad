#include "mediameta/scraper/sibling_files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "mediameta/scraper/primary_title.h"
#include "medianame/parser.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediameta::scraper {

siblingFileCache::siblingFileCache(ParseFunc parse, size_t capacity)
    : parse_(std::move(parse)), capacity_(capacity > 0 ? capacity : 1) {}

std::vector<siblingFile> siblingFileCache::parseFolder(const std::string& folder, const std::string& prefix) const {
  std::vector<siblingFile> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    std::string name = it->path().filename().string();
    auto parsed = parse_(prefix.empty() ? name : util::JoinPath({prefix, name}));
    if (!parsed) continue;
    files.push_back({.title = selectPrimaryTitle(parsed->Candidates),
                     .season = parsed->Season,
                     .episode = parsed->Episode,
                     .special = !util::TrimSpace(parsed->SpecialKind).empty()});
  }
  return files;
}

std::optional<std::shared_ptr<const std::vector<siblingFile>>> siblingFileCache::Files(const std::string& folder,
                                                                                       const std::string& prefix) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // A file added or removed changes the folder's modification time.
  std::string key =
      fmt::format("{}\n{}\n{}.{}", folder, prefix, static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  {
    std::lock_guard lock(mu_);
    if (auto found = index_.find(key); found != index_.end()) {
      recent_.splice(recent_.begin(), recent_, found->second);
      return found->second->second;
    }
  }
  // Parsed outside the lock: scrapes of other folders need not wait.
  auto files = std::make_shared<const std::vector<siblingFile>>(parseFolder(folder, prefix));
  std::lock_guard lock(mu_);
  if (index_.contains(key)) return files;
  recent_.emplace_front(key, files);
  index_[key] = recent_.begin();
  if (recent_.size() > capacity_) {
    index_.erase(recent_.back().first);
    recent_.pop_back();
  }
  return files;
}

siblingFileCache& sharedSiblingFileCache() {
  static siblingFileCache* cache = new siblingFileCache([](const std::string& path) { return medianame::Parse(path); });
  return *cache;
}

}  // namespace mediameta::scraper
