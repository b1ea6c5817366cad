/*
 * Loads a subtitle file in steps that each end the load on failure: choose a reader, open and
 * check the file, read its bytes under a size limit, decode them to UTF-8, and parse. The result
 * carries both the decoded text and the parsed cues.
 */
#include "mediaprobe/subtitle/subtitle_file.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mediaprobe/subtitle/charset.h"

namespace mediaprobe::subtitle {

util::Result<std::string> ReadSubtitleText(int dir, const std::string& path) {
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO from blocking the open.
  int fd = openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return util::Fail(fmt::format("open {}: {}", path, strerror(errno)));
  struct Closer {
    int fd;
    // Closes the descriptor on every return below, the error returns included.
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  // Asks the open descriptor and not the path, so the checks concern the very file that is read.
  if (fstat(fd, &st) != 0) return util::Fail(fmt::format("stat {}: {}", path, strerror(errno)));
  if (!S_ISREG(st.st_mode)) return util::Fail(fmt::format("read {}: not a regular file", path));
  if (st.st_size > static_cast<off_t>(kMaxSubtitleFileBytes)) {
    return util::Fail(fmt::format("read {}: larger than {} bytes", path, kMaxSubtitleFileBytes));
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return util::Fail(fmt::format("read {}: {}", path, strerror(errno)));
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // The file may grow after fstat, so the limit is checked again while reading. Exactly 16777216
    // bytes still pass, and the buffer exceeds that by at most one 65536-byte chunk.
    if (bytes.size() > kMaxSubtitleFileBytes) {
      return util::Fail(fmt::format("read {}: larger than {} bytes", path, kMaxSubtitleFileBytes));
    }
  }
  return DecodeToUtf8(bytes);
}

util::Result<SubtitleFile> LoadSubtitleFile(int dir, const std::string& path) {
  auto reader = ReaderForPath(path);
  if (!reader) return util::Fail(reader.error());
  auto text = ReadSubtitleText(dir, path);
  if (!text) return util::Fail(text.error());
  auto parsed = (*reader)(*text);
  if (!parsed) return util::Fail(parsed.error());
  // The parsed cues own their strings, so the text can be moved out once parsing is done.
  return SubtitleFile{std::move(*text), std::move(*parsed)};
}

}  // namespace mediaprobe::subtitle
