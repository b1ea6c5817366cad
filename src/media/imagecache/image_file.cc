/*
 * Writes a cache file under a temporary name in the same folder and renames it into place when
 * done. The file is opened lazily by the first write, or by the commit if nothing was written. The
 * writer also counts the bytes and keeps the first few, so its user can check size and type before
 * committing. Two flags tell the destructor whether a temporary file is left to remove.
 */
#include "media/imagecache/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "media/imagecache/image_type.h"
#include "util/slashpath.h"

namespace media::imagecache {
namespace {
namespace image_file_cc {

// The failure of one step on the image file. The file's path stays out: the
// text reaches the client.
util::Error Errno(std::string_view what) {
  return util::Error(std::string(what) + " image file: " + std::strerror(errno));
}

}  // namespace image_file_cc
}  // namespace

// The temporary path is built from the member because the parameter has already been moved from;
// cache_path_ must stay declared before temp_path_.
ImageFileWriter::ImageFileWriter(std::string cache_path)
    : cache_path_(std::move(cache_path)), temp_path_(cache_path_ + ".tmp") {}

ImageFileWriter::~ImageFileWriter() {
  // Without created_, a writer that never opened its file would delete a temporary file that is
  // not its own.
  if (created_ && !committed_) Discard();
}

util::Status ImageFileWriter::Open() {
  std::error_code ec;
  std::string dir = util::DirPath(cache_path_);
  std::filesystem::create_directories(dir, ec);
  if (ec) return util::Fail("create image cache folder: " + ec.message());
  ::chmod(dir.c_str(), 0755);
  int fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return util::Fail(image_file_cc::Errno("open"));
  // Set before fdopen, so the file is removed even if that call fails.
  created_ = true;
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    return util::Fail(image_file_cc::Errno("open"));
  }
  return util::Ok();
}

util::Status ImageFileWriter::Write(std::string_view piece) {
  if (file_ == nullptr) {
    if (auto opened = Open(); !opened) return opened;
  }
  // Room for one byte past the limit is what makes Oversized true. With 20,971,500 bytes written,
  // 21 of a 100-byte piece are kept, giving 20,971,521 against a limit of 20,971,520.
  size_t room = static_cast<size_t>(std::max<int64_t>(0, kMaxImageBytes + 1 - written_));
  piece = piece.substr(0, std::min(piece.size(), room));
  if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) {
    return util::Fail(image_file_cc::Errno("write"));
  }
  // Fills the head across pieces: after a first piece of 5 bytes, the next adds at most 7.
  head_.append(piece.substr(0, kImageHeadBytes - std::min(kImageHeadBytes, head_.size())));
  written_ += static_cast<int64_t>(piece.size());
  return util::Ok();
}

util::Result<util::UniqueFd> ImageFileWriter::Commit() {
  if (file_ == nullptr) {
    if (auto opened = Open(); !opened) return util::Fail(opened.error());
  }
  // file_ is cleared first, so a failed close is not followed by a second one in Discard. Closing
  // flushes the buffer, so a full disk may show only here.
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) return util::Fail(image_file_cc::Errno("close"));
  // Opened before the rename: from then on the cache may remove the file.
  util::UniqueFd readable(::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!readable) return util::Fail(image_file_cc::Errno("open"));
  if (::rename(temp_path_.c_str(), cache_path_.c_str()) != 0) return util::Fail(image_file_cc::Errno("rename"));
  // Set only after the rename; a failure in any earlier step leaves the temporary file to the
  // destructor.
  committed_ = true;
  return readable;
}

void ImageFileWriter::Discard() {
  if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
  ::unlink(temp_path_.c_str());
}

}  // namespace media::imagecache
