#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "util/json.h"

namespace util {
namespace {
namespace json_writer_test_cc {

// Texts the writer must give byte for byte as DumpJson does: escapes,
// control characters and every kind of broken UTF-8.
TEST(JsonWriter, StringsAsDumpJson) {
  const std::string cases[] = {
      "",
      "plain",
      "片名 タイトル 제목 😀",
      "quote \" backslash \\ slash /",
      std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
      std::string("nul\0inside", 10),
      "\xff",                  // never a lead byte
      "a\x80z",                // lone continuation
      "\xc0\xaf",              // overlong lead
      "\xe4\xbd",              // cut at the end
      "\xe4\xbd!",             // cut before ASCII
      "\xe4\xbd\xe4\xbd\xa0",  // cut before a whole sequence
      "\xe0\x80\x80",          // overlong three-byte form
      "\xed\xa0\x80",          // surrogate
      "\xf4\x90\x80\x80",      // past U+10FFFF
      "\xf0\x9f\x98",          // four-byte cut
      "\xf0\x9f\x98\x80\x80",  // a valid one, then a stray
      "\xef\xbf\xbd",          // U+FFFD itself
  };
  for (const std::string& s : cases) {
    std::string got;
    JsonWriter w(&got);
    w.String(s);
    EXPECT_EQ(got, DumpJson(Json(s))) << testing::PrintToString(s);
  }
}

// Long plain runs are scanned a word at a time: every byte that needs care
// and the plain bytes next to them, at every place in and around a word,
// and plain runs of every length.
TEST(JsonWriter, BytesNeedingCareAnywhereInALongString) {
  const std::string inserted[] = {
      "\"", "\\", "\x01", "\x1f", "\x7f", "\n", std::string(1, '\0'), "\xff", "\xe4\xbd\xa0", "\xe4\xbd",
      " ",  "!",  "#",    "[",    "]",    "~"};
  for (const std::string& c : inserted) {
    for (size_t at = 0; at <= 24; ++at) {
      std::string s = std::string(at, 'a') + c + std::string(24 - at, 'z');
      std::string got;
      JsonWriter w(&got);
      w.String(s);
      EXPECT_EQ(got, DumpJson(Json(s))) << testing::PrintToString(s);
    }
  }
  for (size_t n = 0; n <= 33; ++n) {
    std::string s(n, 'q');
    std::string got;
    JsonWriter w(&got);
    w.String(s);
    EXPECT_EQ(got, DumpJson(Json(s))) << n;
  }
}

// Long texts are escaped a few thousand bytes at a time: whole and cut
// sequences, escapes and strays on either side of a step's end, and texts
// made only of bytes that grow the most when written.
TEST(JsonWriter, LongTextsAsDumpJson) {
  const std::string inserted[] = {"\xe4\xbd\xa0", "\xf0\x9f\x98\x80", "\xe4\xbd", "\xf0\x9f\x98", "\x01", "\"", "\xff"};
  std::vector<std::string> cases;
  for (const std::string& c : inserted) {
    for (size_t at : {4088, 4092, 4093, 4094, 4095, 4096, 4097, 8191, 8192}) {
      cases.push_back(std::string(at, 'a') + c + std::string(5000, 'z'));
    }
  }
  cases.push_back(std::string(10000, '\x01'));
  cases.push_back(std::string(9001, '"'));
  std::string han;
  for (int i = 0; i < 3000; ++i) han += "\xe7\x89\x87";
  cases.push_back(han);
  cases.push_back(std::string(9000, '\xff'));
  for (const std::string& s : cases) {
    std::string got;
    JsonWriter w(&got);
    w.String(s);
    EXPECT_EQ(got, DumpJson(Json(s))) << s.size();
  }
}

// Keys are escaped as values are, and every key and value after the first
// of its object takes a comma, also after a nested one.
TEST(JsonWriter, KeysAsDumpJson) {
  const std::string keys[] = {"a",    "quote\"",  "back\\slash", "line\n",
                              "\xff", "\xe4\xbd", "片名",        std::string(5000, 'k')};
  std::string got;
  JsonWriter w(&got);
  w.BeginObject();
  Json want = Json::object();
  for (const std::string& key : keys) {
    w.Key(key);
    w.BeginObject();
    w.Field(key, key);
    w.EndObject();
    want[key] = Json{{key, key}};
  }
  w.EndObject();
  EXPECT_EQ(got, DumpJson(want));
}

TEST(JsonWriter, NumbersAsDumpJson) {
  const double doubles[] = {0.0,   -0.0,  7.0,           7.5,          -3.25,
                            0.1,   1e-7,  123456789.125, 1e14,         1e15,
                            1e300, -1e20, 2.5e-300,      std::nan(""), std::numeric_limits<double>::infinity()};
  for (double d : doubles) {
    std::string got;
    JsonWriter w(&got);
    w.Double(d);
    EXPECT_EQ(got, DumpJson(Json(d))) << d;
  }
  const int64_t ints[] = {0, -1, 42, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  for (int64_t i : ints) {
    std::string got;
    JsonWriter w(&got);
    w.Int(i);
    EXPECT_EQ(got, DumpJson(Json(i)));
  }
  std::string got;
  JsonWriter w(&got);
  w.Uint(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(got, DumpJson(Json(std::numeric_limits<uint64_t>::max())));
}

// Nesting, commas, empty containers and trees spliced in, against the
// tree of the same shape.
TEST(JsonWriter, NestingAsDumpJson) {
  Json tree = Json::parse(R"({"meta":{"z":1,"a":[true,null]},"n":2.0})");
  std::string got;
  JsonWriter w(&got);
  w.BeginObject();
  w.Field("empty", std::vector<std::string>{});
  w.Field("list", std::vector<std::string>{"a", "b"});
  w.Key("objects");
  w.BeginArray();
  w.BeginObject();
  w.EndObject();
  w.BeginObject();
  w.Field("k", int64_t{1});
  w.Field("b", false);
  w.EndObject();
  w.EndArray();
  w.Key("tree");
  w.Value(tree);
  w.Members(tree);
  w.EndObject();

  Json want = Json::object();
  want["empty"] = Json::array();
  want["list"] = {"a", "b"};
  want["objects"] = Json::array({Json::object(), Json{{"k", 1}, {"b", false}}});
  want["tree"] = tree;
  for (const auto& [key, value] : tree.items()) want[key] = value;
  EXPECT_EQ(got, DumpJson(want));
}

}  // namespace json_writer_test_cc
}  // namespace
}  // namespace util
