#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/unique_fd.h"

namespace media::imagecache {

inline constexpr int64_t kMaxImageBytes = 20 * 1024 * 1024;

// Writes one cache file through "<path>.tmp" and a rename, so the file
// appears only when complete. A writer not committed removes its temporary file.
class ImageFileWriter {
 public:
  explicit ImageFileWriter(std::string cache_path);
  ~ImageFileWriter();
  ImageFileWriter(const ImageFileWriter&) = delete;
  ImageFileWriter& operator=(const ImageFileWriter&) = delete;

  // Creates the folder (0755) and the temporary file (0644) on the first call.
  // Keeps at most one byte beyond kMaxImageBytes; Oversized tells when it got there.
  util::Status Write(std::string_view piece);
  bool Oversized() const { return written_ > kMaxImageBytes; }
  // The first kImageHeadBytes written (fewer for a shorter file).
  const std::string& Head() const { return head_; }
  // Closes the temporary file and renames it to the cache path; the file
  // comes back open for reading, readable even once the cache removes it.
  util::Result<util::UniqueFd> Commit();

 private:
  util::Status Open();
  void Discard();

  std::string cache_path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  std::string head_;
  int64_t written_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace media::imagecache
