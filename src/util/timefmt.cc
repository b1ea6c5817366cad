/*
 * Converts between system clock times, timespec values and RFC 3339 text. FormatRFC3339 splits the
 * time into whole seconds, which the C library breaks into calendar fields, and a nanosecond
 * fraction that it prints separately. ParseRFC3339 reads the fixed columns first, then the
 * optional fraction and the zone, and builds the time from the calendar date and clock fields
 * minus the offset.
 */
#include "util/timefmt.h"

#include <time.h>

#include <cstdio>

#include "util/text.h"

namespace util {

SysTime TimeFromTimespec(const struct timespec& ts) {
  auto since_epoch = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  return SysTime(std::chrono::duration_cast<SysTime::duration>(since_epoch));
}

std::string FormatRFC3339(SysTime t, bool utc) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / 1000000000;
  int64_t frac = ns % 1000000000;
  // Division rounds toward zero, so a time before 1970 can leave a negative remainder; -1 ns
  // becomes second -1 plus 999999999 ns.
  if (frac < 0) frac += 1000000000, secs -= 1;
  time_t tt = static_cast<time_t>(secs);
  struct tm tm {};
  if (utc) {
    gmtime_r(&tt, &tm);
  } else {
    localtime_r(&tt, &tm);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  // A fraction other than zero has a nonzero digit, so the loop that strips zeros stops there;
  // 500000000 becomes .5.
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, "%09lld", static_cast<long long>(frac));
    std::string digits = f;
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  long offset = utc ? 0 : tm.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, offset % 3600 / 60);
  return out + buf;
}

std::optional<SysTime> ParseRFC3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  auto num = [&](size_t pos, size_t len) { return ParseInt(text.substr(pos, len)); };
  auto year = num(0, 4), month = num(5, 2), day = num(8, 2);
  auto hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  size_t pos = 19;
  int64_t frac_ns = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    int64_t scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // The first digit weighs 100000000 ns, so .25 gives 250000000; digits after the ninth are
      // read but add nothing.
      if (scale > 0) frac_ns += (text[pos] - '0') * scale, scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  if (pos >= text.size()) return std::nullopt;
  int64_t offset = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    if (pos + 1 != text.size()) return std::nullopt;
  } else {
    if (text.size() != pos + 6 || (text[pos] != '+' && text[pos] != '-') || text[pos + 3] != ':') return std::nullopt;
    auto oh = num(pos + 1, 2), om = num(pos + 4, 2);
    if (!oh || !om) return std::nullopt;
    offset = (*oh * 3600 + *om * 60) * (text[pos] == '-' ? -1 : 1);
  }
  using namespace std::chrono;
  auto ymd = year_month_day{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)};
  // Second 60 is let through for leap seconds and comes out as the first second of the next
  // minute.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // The fields hold local time, so the offset is taken away: 12:00:00+02:00 is 10:00:00 UTC.
  auto t = sys_days(ymd) + hours(*hour) + minutes(*minute) + seconds(*second) - seconds(offset);
  return time_point_cast<system_clock::duration>(t + nanoseconds(frac_ns));
}

}  // namespace util
