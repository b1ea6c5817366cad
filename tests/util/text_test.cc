/*
 * Pins down the exact output of the text helpers: durations, trimming and case, integers, UTF-8,
 * slash paths, JSON and RFC 3339 times. Most tests compare literal inputs with literal results, so
 * a change in formatting shows up as a failed comparison. Malformed input gets equal attention:
 * some helpers repair or pass through bad bytes, while the parsers refuse bad text with an empty
 * or error result.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include "util/duration.h"
#include "util/json.h"
#include "util/slashpath.h"
#include "util/timefmt.h"
#include "util/utf8.h"

namespace util {
namespace {
namespace text_test_cc {

TEST(Duration, Texts) {
  using namespace std::chrono;
  struct Case {
    nanoseconds d;
    const char* want;
  };
  // Below one second a single unit carries the fraction, so 12500ns is 12.5µs. From one second up,
  // lower units stay even when zero, as in 1h0m0s, and the fraction joins the seconds: 3s + 4ms
  // gives 3.004s.
  const Case cases[] = {
      {0ns, "0s"},
      {800ns, "800ns"},
      {12500ns, "12.5µs"},
      {350ms, "350ms"},
      {1500ms, "1.5s"},
      {90s, "1m30s"},
      {120s, "2m0s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3s + 4ms, "1h2m3.004s"},
      {1234567ns, "1.234567ms"},
      {-1500ms, "-1.5s"},
      {1s + 1ns, "1.000000001s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

TEST(Text, TrimAndFields) {
  // U+3000 and U+00A0 count as space too, so trimming can't test ASCII bytes alone; the inner
  // space stays.
  EXPECT_EQ(TrimSpace("\u3000 a b\t\n\u00a0"), "a b");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("x"), "x");
  EXPECT_EQ(Fields(" a  b\u3000c "), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(Fields(" \t ").empty());
}

TEST(Text, CaseMapping) {
  EXPECT_EQ(ToLower("ÀBC"), "àbc");
  EXPECT_EQ(ToUpper("àbc"), "ÀBC");
  EXPECT_EQ(ToUpper("ß"), "ß");  // simple mapping only
  // Folding must match both σ and the final ς with Σ. Lowercasing each side would not do, as Σ
  // maps to σ and the last letters would differ.
  EXPECT_TRUE(EqualFold("Σίσυφος", "ΣΊΣΥΦΟΣ"));
  // Case mapping leaves an invalid byte as it is, whereas SanitizeUtf8 replaces it.
  EXPECT_EQ(ToLower("A\xff"), "a\xff");
}

TEST(Text, StrictIntegers) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  // One leading sign is accepted, but spaces, a lone sign and trailing characters are not. Both
  // 64-bit limits parse, and one past the maximum yields nullopt rather than wrapping or clamping.
  const Case cases[] = {
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"999999999999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt64(c.text), c.want) << c.text;
  // Fits in 64 bits but not in a 32-bit int, so the narrower parser needs its own range check.
  EXPECT_EQ(ParseInt("999999999999"), std::nullopt);
}

TEST(Utf8, InvalidBytesReadAsReplacement) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xb8
  // escape.
  std::string bad =
      "a\xe4\xb8"
      "b\xff";
  EXPECT_FALSE(IsValidUtf8(bad));
  EXPECT_EQ(SanitizeUtf8(bad), "a\uFFFD\uFFFDb\uFFFD");
  // Each byte of the cut-off sequence e4 b8 counts separately: a, two bad bytes, b and one more
  // bad byte make 5.
  EXPECT_EQ(RuneCount(bad), 5u);
  EXPECT_EQ(RuneCount("某剧"), 2u);
  EXPECT_EQ(SanitizeUtf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate is invalid
  EXPECT_EQ(FromUtf32(ToUtf32("第一集")), "第一集");
}

TEST(SlashPath, GoSemantics) {
  struct Case {
    const char* in;
    const char* clean;
    const char* base;
    const char* dir;
    const char* ext;
  };
  // Base ignores a trailing slash but dir does not: for "a/b/../c/" the base is c, while dir drops
  // only the empty last element and cleans the rest to a/c.
  const Case cases[] = {
      {"", ".", ".", ".", ""},
      {"/", "/", "/", "/", ""},
      {"a/b/../c/", "a/c", "c", "a/c", ""},
      {"/a//b/./c.mkv", "/a/b/c.mkv", "c.mkv", "/a/b", ".mkv"},
      {"/../x", "/x", "x", "/", ""},
      {"../../x", "../../x", "x", "../..", ""},
      {"a.tar.gz", "a.tar.gz", "a.tar.gz", ".", ".gz"},
      {"dir.d/file", "dir.d/file", "file", "dir.d", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(BasePath(c.in), c.base) << c.in;
    EXPECT_EQ(DirPath(c.in), c.dir) << c.in;
    EXPECT_EQ(ExtPath(c.in), c.ext) << c.in;
  }
  // Empty elements are skipped and the joined text is then cleaned: /root/u1/../u2 becomes
  // /root/u2.
  EXPECT_EQ(JoinPath({"/root", "", "u1", "../u2"}), "/root/u2");
  EXPECT_EQ(JoinPath({"", ""}), "");
}

TEST(Json, Writing) {
  Json j = Json::object();
  j["b"] = 2.0;
  j["a"] = 7.800000190734863;
  j["list"] = JsonArray(std::vector<int>{});
  j["bad"] = std::string("x\xff");
  // Keys keep insertion order, a whole double prints without a fraction, and the invalid byte
  // becomes U+FFFD.
  EXPECT_EQ(DumpJson(j), R"({"b":2,"a":7.800000190734863,"list":[],"bad":"x�"})");
  // Widening the float nearest 7.8 to double exposes its rounding error, and the output must keep
  // those digits.
  EXPECT_EQ(DumpJson(Json(static_cast<double>(static_cast<float>(7.8)))), "7.800000190734863");
  EXPECT_FALSE(ParseJson("{").has_value());
  EXPECT_EQ(DumpJsonHTMLEscaped(Json("<b>&")), R"("\u003cb\u003e\u0026")");
}

TEST(Json, NestingLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth)));
  // Brackets inside a string don't add depth. The escaped quote must not end the string, or the
  // bracket after it would be counted.
  EXPECT_TRUE(ParseJson(R"({"a":")" + std::string(1000, '[') + R"(\"["})"));
  for (int depth : {kMaxJsonDepth + 1, 100000}) {
    auto parsed = ParseJson(nested(depth));
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().Is(kErrJsonTooDeep));
  }
  // This text is malformed as well, since an object can't start with another brace, yet the depth
  // error is the one reported.
  auto objects = ParseJson(std::string(65, '{'));
  ASSERT_FALSE(objects);
  EXPECT_TRUE(objects.error().Is(kErrJsonTooDeep));
}

TEST(Json, ReadWholeByLength) {
  using namespace std::string_literals;
  // The parser alone stops at a NUL and would accept the text before it.
  for (const std::string& text : {"{\"a\":1}\0"s, "{\"a\":1}\0garbage"s, "{\"a\":\"x\0y\"}"s, "\0"s}) {
    // The s suffix keeps each NUL and what follows it within the string's length; a plain literal
    // would be cut at the first NUL.
    auto parsed = ParseJson(text);
    ASSERT_FALSE(parsed) << text.size();
    EXPECT_TRUE(parsed.error().Is(kErrJsonHoldsNul)) << text.size();
  }
  EXPECT_FALSE(ParseJson(R"({"a":1} x)"));
  EXPECT_TRUE(ParseJson("{\"a\":\"x\\u0000y\"} \n"));
}

TEST(Time, RFC3339) {
  using namespace std::chrono;
  SysTime t = sys_days(2025y / 3 / 1) + 8h + 5min + 9s + 42ms;
  EXPECT_EQ(FormatRFC3339(t, true), "2025-03-01T08:05:09.042Z");
  EXPECT_EQ(FormatRFC3339(sys_days(2025y / 3 / 1), true), "2025-03-01T00:00:00Z");
  // The offset is subtracted to reach UTC: 10:05:09 at +02:00 is 08:05:09.
  EXPECT_EQ(ParseRFC3339("2025-03-01T10:05:09.042+02:00"), t);
  // Digits past milliseconds survive: .042123456 is 42ms plus 123456ns.
  EXPECT_EQ(ParseRFC3339("2025-03-01T08:05:09.042123456Z"), t + 123456ns);
  EXPECT_FALSE(ParseRFC3339("2025-13-01T00:00:00Z").has_value());
  EXPECT_FALSE(ParseRFC3339("yesterday").has_value());
}

}  // namespace text_test_cc
}  // namespace
}  // namespace util
