#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "medianame/result.h"
#include "util/error.h"

namespace mediameta::scraper {

// What the name parser says about one file of a folder.
struct siblingFile {
  std::string title;  // the primary title
  int64_t season = 0;
  int64_t episode = 0;
  bool special = false;
};

// Parses the files of a folder once per listing and keeps the answers of a
// bounded number of folders, keyed by the folder's identity, parse prefix and
// modification time, so that the season-less files of one folder share one
// parse each.
class siblingFileCache {
 public:
  using ParseFunc = std::function<util::Result<medianame::Result>(const std::string&)>;

  explicit siblingFileCache(ParseFunc parse, size_t capacity = 64);

  // The files (not folders) of the open folder `folder`, each parsed as
  // `prefix`/<name> (the name alone when the prefix is empty); nothing when
  // the folder cannot be listed. Files the parser rejects are left out.
  std::optional<std::shared_ptr<const std::vector<siblingFile>>> Files(int folder, const std::string& prefix);

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const std::vector<siblingFile>>>;

  std::vector<siblingFile> parseFolder(int folder, const std::string& prefix) const;

  ParseFunc parse_;
  size_t capacity_;
  std::mutex mu_;
  std::list<Entry> recent_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The process-wide cache, parsing with the name parser.
siblingFileCache& sharedSiblingFileCache();

}  // namespace mediameta::scraper
