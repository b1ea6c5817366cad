/*
 * Answers what the files of an open folder parse to, out of a bounded least-recently-used cache. A
 * lookup builds its key from the folder's current state, searches under the lock, and on a miss
 * parses unlocked before storing the result. The list holds the entries in order of use and the
 * map points into it, so both must change together while mu_ is held.
 */
#include "mediameta/scraper/sibling_files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "mediameta/scraper/primary_title.h"
#include "medianame/parser.h"
#include "util/dir_entries.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediameta::scraper {

siblingFileCache::siblingFileCache(ParseFunc parse, size_t capacity)
    : parse_(std::move(parse)), capacity_(capacity > 0 ? capacity : 1) {}

std::vector<siblingFile> siblingFileCache::parseFolder(int folder, const std::string& prefix) const {
  std::vector<siblingFile> files;
  auto entries = util::ReadDirEntries(folder);
  if (!entries) return files;
  for (const util::DirEntry& entry : *entries) {
    // An entry whose stat failed is not known to be a folder, so it still goes to the parser.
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

std::optional<std::shared_ptr<const std::vector<siblingFile>>> siblingFileCache::Files(int folder,
                                                                                       const std::string& prefix) {
  struct stat st;
  if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // A file added or removed changes the folder's modification time.
  std::string key = fmt::format("{}:{}\n{}\n{}.{}", static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                prefix, static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  {
    std::lock_guard lock(mu_);
    if (auto found = index_.find(key); found != index_.end()) {
      // Splicing moves the node without invalidating iterators, so the one held in index_ stays
      // good.
      recent_.splice(recent_.begin(), recent_, found->second);
      return found->second->second;
    }
  }
  // Parsed outside the lock: scrapes of other folders need not wait.
  auto files = std::make_shared<const std::vector<siblingFile>>(parseFolder(folder, prefix));
  std::lock_guard lock(mu_);
  // Another thread may have stored this key during the parse; a second node would be left in the
  // list with no index entry of its own.
  if (index_.contains(key)) return files;
  recent_.emplace_front(key, files);
  index_[key] = recent_.begin();
  // The capacity is at least 1 and the new entry sits in front, so the one dropped is never the
  // one just added.
  if (recent_.size() > capacity_) {
    index_.erase(recent_.back().first);
    recent_.pop_back();
  }
  return files;
}

siblingFileCache& sharedSiblingFileCache() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static siblingFileCache* cache = new siblingFileCache([](const std::string& path) { return medianame::Parse(path); });
  return *cache;
}

}  // namespace mediameta::scraper
