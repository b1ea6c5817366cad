/*
 * Takes one request body off the connection by the framing its head gives, up to a limit. ReadBody
 * chooses the way: a chunked body goes to ReadChunked, which alternates between size lines and
 * data, and a body of known length goes straight to ReadExactly. After kDone the stream stands
 * just past the body, where the next request begins. After any other result it stands wherever
 * reading stopped, and `out` may hold a part of the body.
 */
#include "http/body_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "util/text.h"

namespace http {
namespace {

// Chunk-size lines and trailer fields are short; a longer one is refused.
constexpr size_t kMaxLineBytes = 4096;

std::optional<std::string> HeaderValue(const httplib::Headers& headers, const std::string& name) {
  auto it = headers.find(name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// One line without its CRLF; nullopt when it is too long or the connection
// ends first.
std::optional<std::string> ReadLine(httplib::Stream& strm) {
  std::string line;
  char ch;
  while (line.size() <= kMaxLineBytes) {
    // One byte at a time, so that nothing past the line is taken; those bytes are chunk data or
    // the next request.
    if (strm.read(&ch, 1) != 1) return std::nullopt;
    if (ch == '\n') {
      // A line ended by a bare LF is accepted too.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.push_back(ch);
  }
  return std::nullopt;
}

// Reads `size` bytes, appending them to `out`.
bool ReadExactly(httplib::Stream& strm, uint64_t size, std::string* out) {
  char buf[16 << 10];
  while (size > 0) {
    // Never asks for more than is left of the body. A short read is normal and the loop goes on;
    // zero or less means the connection ended or failed.
    ssize_t n = strm.read(buf, static_cast<size_t>(std::min<uint64_t>(size, sizeof(buf))));
    if (n <= 0) return false;
    out->append(buf, static_cast<size_t>(n));
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// The size of a chunk-size line ("1a;name=value"); nullopt when it is not one.
std::optional<uint64_t> ChunkSize(std::string_view line) {
  // Without a ';' find gives npos, and substr keeps the whole line.
  line = line.substr(0, line.find(';'));
  line = util::TrimSpace(line);
  // Sixteen hex digits are exactly 64 bits, so the sum below cannot overflow. "1a" gives 1 * 16 +
  // 10 = 26.
  if (line.empty() || line.size() > 16) return std::nullopt;
  uint64_t size = 0;
  for (char ch : line) {
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return std::nullopt;
    }
    size = size * 16 + static_cast<uint64_t>(digit);
  }
  return size;
}

BodyRead ReadChunked(httplib::Stream& strm, size_t limit, std::string* out) {
  while (true) {
    std::optional<std::string> line = ReadLine(strm);
    if (!line) return BodyRead::kBroken;
    std::optional<uint64_t> size = ChunkSize(*line);
    if (!size) return BodyRead::kBroken;
    if (*size == 0) break;
    // The subtraction cannot go below zero, as `out` starts empty and grows only by chunks that
    // passed this test. With a limit of 10 and 6 bytes held, a chunk of 5 is refused before its
    // data is read.
    if (*size > limit - out->size()) return BodyRead::kTooLarge;
    if (!ReadExactly(strm, *size, out)) return BodyRead::kBroken;
    // The data of a chunk is followed by a line break of its own; anything else there means the
    // size was wrong.
    std::optional<std::string> end = ReadLine(strm);
    if (!end || !end->empty()) return BodyRead::kBroken;
  }
  // Trailer fields up to the blank line; they count against the limit too.
  size_t trailer = 0;
  while (true) {
    std::optional<std::string> line = ReadLine(strm);
    if (!line) return BodyRead::kBroken;
    if (line->empty()) return BodyRead::kDone;
    trailer += line->size();
    if (trailer > limit - out->size()) return BodyRead::kTooLarge;
  }
}

}  // namespace

// "Content-Length: 0" counts as announcing a body too.
bool HasBody(const httplib::Headers& headers) {
  return headers.count("Content-Length") > 0 || headers.count("Transfer-Encoding") > 0;
}

BodyRead ReadBody(httplib::Stream& strm, const httplib::Headers& headers, size_t limit, std::string* out) {
  out->clear();
  if (std::optional<std::string> coding = HeaderValue(headers, "Transfer-Encoding")) {
    // A list of codings such as "gzip, chunked" is refused as well.
    if (!util::EqualFold(util::TrimSpace(*coding), "chunked")) return BodyRead::kBroken;
    return ReadChunked(strm, limit, out);
  }
  std::optional<std::string> length_header = HeaderValue(headers, "Content-Length");
  if (!length_header) return BodyRead::kDone;
  std::optional<uint64_t> length = util::ParseUint64(util::TrimSpace(*length_header));
  if (!length) return BodyRead::kBroken;
  if (*length > limit) return BodyRead::kTooLarge;
  return ReadExactly(strm, *length, out) ? BodyRead::kDone : BodyRead::kBroken;
}

}  // namespace http
