#include "http/file_response.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "util/text.h"

namespace http {
namespace {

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
  if (end == nullptr || *end != '\0') return std::nullopt;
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
    uint64_t n = std::min(*last, size);
    return ByteRange{size - n, size};
  }
  if (!first || (dash + 1 < bytes.size() && !last)) return std::nullopt;
  if (*first >= size) return ByteRange{};
  return ByteRange{*first, last ? std::min(*last + 1, size) : size};
}

}  // namespace

util::Status File(Context& c, const std::string& path, const std::string& content_type) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return util::Fail("stat " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return util::Fail(path + " is not a regular file");
  c.SetHeader("Last-Modified", FormatHTTPDate(st.st_mtime));
  c.SetHeader("Accept-Ranges", "bytes");
  std::string since = c.Header("If-Modified-Since");
  if (!since.empty()) {
    std::optional<time_t> t = ParseHTTPDate(since);
    if (t && *t >= st.st_mtime) {
      c.ClearBody();
      c.SetStatus(304);
      return util::Ok();
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return util::Fail("open " + path + ": " + std::strerror(errno));
  std::ostringstream body;
  body << in.rdbuf();
  if (in.bad()) return util::Fail("read " + path + " failed");
  std::string data = std::move(body).str();
  std::string range_header = c.Header("Range");
  std::optional<ByteRange> range = range_header.empty() ? std::nullopt : ParseSingleRange(range_header, data.size());
  if (!range) {
    c.Data(200, content_type, std::move(data));
    return util::Ok();
  }
  if (range->begin >= range->end) {
    c.SetHeader("Content-Range", "bytes */" + std::to_string(data.size()));
    c.Data(416, "text/plain", "416 range not satisfiable");
    return util::Ok();
  }
  c.SetHeader("Content-Range", "bytes " + std::to_string(range->begin) + "-" + std::to_string(range->end - 1) + "/" +
                                   std::to_string(data.size()));
  c.Data(206, content_type, data.substr(range->begin, range->end - range->begin));
  return util::Ok();
}

}  // namespace http
