#pragma once

#include <functional>
#include <string>
#include <vector>

#include "medialib/scan/scan_result.h"
#include "util/error.h"
#include "util/timefmt.h"

namespace medialib::scan {

// What the walk reports of one entry, read without following links.
struct EntryInfo {
  std::string Name;  // the last path element
  bool IsDir = false;
  util::SysTime ModTime{};
};

// Called with the entry's path relative to the home.
using EntryPredicate = std::function<bool(const std::string& path, const EntryInfo& info)>;

struct MediaFileScannerOptions {
  bool SkipHiddenFiles = false;                // skip non-folders whose name begins with "."
  bool SkipHiddenDirs = false;                 // skip such folders with all below them...
  std::vector<std::string> AllowedHiddenDirs;  // ...except these names
  EntryPredicate FileFilter;                   // decides which files are kept
  EntryPredicate ExtraSkip;                    // optional further skip rule
};

// Walks a folder of a user's home recursively and lists the files it keeps,
// relative to the home, with the newest modification times. Entries of a
// folder are visited in byte order of their names, a folder's contents
// right after it. Every folder is read through a descriptor opened from its
// parent's, never by its path again. Below the root, symbolic links are
// never followed: a link to a folder is not entered, and a link to a file
// is kept only when it resolves, inside the user's home, to a regular file.
// A root that is itself a link is walked through it when its target stays
// in the home. Skipped folders are not read. An entry below the root that
// cannot be read, whose absolute path would reach PATH_MAX or whose path is
// longer than the catalogue holds, is left out and listed in
// ScanResult::UnreadableEntries. Each folder's mount is read once, so that
// the walk lists the mount points it passed.
// Holds no state between walks.
class MediaFileScanner {
 public:
  explicit MediaFileScanner(MediaFileScannerOptions options) : options_(std::move(options)) {}

  // The walk of the absolute folder `root`. Fails with "无法从路径中提取用户ID: <root>"
  // when the root is not below the home root, with util::kErrOutsideHome
  // when the root leads out of the user's home through a link, with
  // "scan path is not directory: <rel>" (kErrPathNotDirectory) when it names
  // something other than a folder, and when the root cannot be read; error
  // messages name paths relative to the home.
  util::Result<ScanResult> ScanUserDirectory(const std::string& root) const;

 private:
  struct Walk;

  bool ShouldSkip(const std::string& path, const EntryInfo& info) const;

  MediaFileScannerOptions options_;
};

inline MediaFileScanner NewMediaFileScanner(MediaFileScannerOptions options) {
  return MediaFileScanner(std::move(options));
}

// The user id that an absolute path names below the home root, or "".
std::string ExtractUserIdFromPath(std::string_view path);

// Whether a file name has a video type by its extension.
bool IsVideoFileName(std::string_view name);

// The library scanner's walker: hidden files and folders and lost+found
// skipped, video files kept.
MediaFileScanner NewVideoFileScanner();

}  // namespace medialib::scan
