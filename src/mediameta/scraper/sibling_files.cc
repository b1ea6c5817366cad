#include "mediameta/scraper/sibling_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "mediameta/scraper/primary_title.h"
#include "medianame/parser.h"
#include "util/dir_entries.h"
#include "util/slashpath.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace mediameta::scraper {

siblingFileCache::siblingFileCache(ParseFunc parse, size_t capacity)
    : parse_(std::move(parse)), capacity_(capacity > 0 ? capacity : 1) {}

std::vector<siblingFile> siblingFileCache::parseFolder(int folder, const std::string& prefix) const {
  std::vector<siblingFile> files;
  auto entries = util::ReadDirEntries(folder);
  if (!entries) return files;
  for (const util::DirEntry& entry : *entries) {
    if (entry.StatError == 0 && S_ISDIR(entry.Stat.st_mode)) continue;
    auto parsed = parse_(prefix.empty() ? entry.Name : util::JoinPath({prefix, entry.Name}));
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
  // Opened once: the time in the key and the listing are of the same folder.
  util::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return std::nullopt;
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
  auto files = std::make_shared<const std::vector<siblingFile>>(parseFolder(dir.get(), prefix));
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
