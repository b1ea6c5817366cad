/*
 * Answers a request from an open file, settling on 304, 416, 206 or 200 from its headers.
 * If-Modified-Since is weighed before Range, so a 304 ignores any range. Ranges are kept as
 * half-open offsets and turn inclusive only in Content-Range. A body that is not empty leaves as a
 * FileBody holding the descriptor; nothing is read here.
 */
#include "http/file_response.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "util/text.h"

namespace http {
namespace {
namespace file_response_cc {

constexpr char kHTTPDate[] = "%a, %d %b %Y %H:%M:%S GMT";

std::string FormatHTTPDate(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[64];
  size_t n = strftime(buf, sizeof buf, kHTTPDate, &tm);
  return std::string(buf, n);
}

std::optional<time_t> ParseHTTPDate(const std::string& text) {
  struct tm tm {};
  const char* end = strptime(text.c_str(), kHTTPDate, &tm);
  // Trailing text or another date form gives nullopt, and the caller then answers as if the header
  // were absent.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // The fields are in GMT; mktime would shift them by the local zone.
  return timegm(&tm);
}

// The one byte range of a "bytes=first-last", "bytes=first-" or "bytes=-suffix"
// header over a body of `size` bytes, as [begin, end). nullopt for a header
// that is not a single byte range (the whole file is served); an empty range
// when it lies beyond the end.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
};
std::optional<ByteRange> ParseSingleRange(const std::string& header, uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (!header.starts_with(kPrefix)) return std::nullopt;
  std::string_view bytes = std::string_view(header).substr(kPrefix.size());
  size_t dash = bytes.find('-');
  if (dash == std::string_view::npos || bytes.find(',') != std::string_view::npos) return std::nullopt;
  std::optional<uint64_t> first = util::ParseUint64(bytes.substr(0, dash));
  std::optional<uint64_t> last = util::ParseUint64(bytes.substr(dash + 1));
  if (dash == 0) {  // suffix range
    if (!last) return std::nullopt;
    // A suffix longer than the body is cut to it: of 1000 bytes, "-200" gives [800, 1000) and
    // "-5000" gives [0, 1000).
    uint64_t n = std::min(*last, size);
    return ByteRange{size - n, size};
  }
  if (!first || (dash + 1 < bytes.size() && !last)) return std::nullopt;
  if (*first >= size) return ByteRange{};
  // The header's last byte is inclusive, the end here is not: of 1000 bytes, "0-499" gives [0,
  // 500) and "900-2000" gives [900, 1000).
  return ByteRange{*first, last ? std::min(*last + 1, size) : size};
}

}  // namespace file_response_cc
}  // namespace

util::Status File(Context& c, util::UniqueFd file, const std::string& content_type) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return util::Fail(std::string("stat: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return util::Fail("not a regular file");
  c.SetHeader("Last-Modified", file_response_cc::FormatHTTPDate(st.st_mtime));
  c.SetHeader("Accept-Ranges", "bytes");
  std::string since = c.Header("If-Modified-Since");
  if (!since.empty()) {
    std::optional<time_t> t = file_response_cc::ParseHTTPDate(since);
    // Equal times count as unmodified, since Last-Modified carries this same whole second.
    if (t && *t >= st.st_mtime) {
      c.ClearBody();
      c.SetStatus(304);
      return util::Ok();
    }
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string range_header = c.Header("Range");
  std::optional<file_response_cc::ByteRange> range =
      range_header.empty() ? std::nullopt : file_response_cc::ParseSingleRange(range_header, size);
  int status = 200;
  if (range) {
    // An empty file ends here for every range that parses, as no byte can satisfy it.
    if (range->begin >= range->end) {
      c.SetHeader("Content-Range", "bytes */" + std::to_string(size));
      c.Data(416, "text/plain", "416 range not satisfiable");
      return util::Ok();
    }
    c.SetHeader("Content-Range", "bytes " + std::to_string(range->begin) + "-" + std::to_string(range->end - 1) + "/" +
                                     std::to_string(size));
    status = 206;
  } else {
    range = file_response_cc::ByteRange{0, size};
  }
  // Only a whole empty file gets here, so the status is still 200.
  if (range->end == range->begin) {
    c.Data(status, content_type, "");
    return util::Ok();
  }
  c.SendFile(status, FileBody{content_type, std::make_shared<const util::UniqueFd>(std::move(file)), range->begin,
                              range->end - range->begin});
  return util::Ok();
}

}  // namespace http
