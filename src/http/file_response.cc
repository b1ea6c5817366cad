#include "http/file_response.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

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
  c.Data(c.Header("Range").empty() ? 200 : 206, content_type, std::move(body).str());
  return util::Ok();
}

}  // namespace http
