/*
 * Checks that RepairJsonText turns text the parser refuses for bad characters into text it
 * accepts, without changing text that was already valid. The table runs single JSON strings
 * through the parser both with and without the repair; the second test does the same for whole
 * documents, where structural errors must survive.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/json.h"

namespace util {
namespace {
namespace json_repair_test_cc {

// What the parser reads from a text once repaired: the one bad character
// becomes U+FFFD and the rest is read as it is.
TEST(RepairJsonText, BadTextBecomesReplacementCharacters) {
  // U+FFFD in UTF-8.
  const std::string kFFFD = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;  // a JSON string
    std::string read;  // its value after the repair
    bool refused;      // by the parser without the repair
  } cases[] = {
      {"lone high surrogate", R"("a\ud83d b")", "a" + kFFFD + " b", true},
      {"high surrogate at the end", R"("a\ud83d")", "a" + kFFFD, true},
      {"high surrogate before another escape", R"("\ud83d\n")", kFFFD + "\n", true},
      {"two high surrogates", R"("\ud83d\ud83d\ude00")", kFFFD + "\xF0\x9F\x98\x80", true},
      {"lone low surrogate", R"("\ude00x")", kFFFD + "x", true},
      {"upper-case digits", R"("\uD83D")", kFFFD, true},
      {"pair kept", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", false},
      {"escaped backslash before u", R"("\\ud83d")", "\\ud83d", false},
      {"escaped quote", R"("\"\ud83d")", "\"" + kFFFD, true},
      {"other escapes kept", R"("\u00e9\t\/")", "\xC3\xA9\t/", false},
      {"ill-formed byte",
       "\"a\xFF"
       "b\"",
       "a" + kFFFD + "b", true},
      {"cut multi-byte sequence", "\"\xE6\x97\"", kFFFD + kFFFD, true},
      {"encoded surrogate", "\"\xED\xA0\xBD\"", kFFFD + kFFFD + kFFFD, true},
      {"valid text unchanged", "\"\xE6\x97\xA5\xE6\x9C\xAC\"", "\xE6\x97\xA5\xE6\x9C\xAC", false},
      {"lone surrogate after Chinese text", "\"\xE6\x97\xA5\\ud83d\"", "\xE6\x97\xA5" + kFFFD, true},
      {"lone surrogate before Chinese text", "\"\\ude00\xE6\x97\xA5\"", kFFFD + "\xE6\x97\xA5", true},
      {"pair beside Chinese text", "\"\xE6\x97\xA5\\ud83d\\ude00\"", "\xE6\x97\xA5\xF0\x9F\x98\x80", false},
      {"escaped backslash beside Chinese text", "\"\xE6\x97\xA5\\\\ud83d\\\"\"", "\xE6\x97\xA5\\ud83d\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Confirms that the parser alone really refuses the text, so that a pass below is owed to the
    // repair.
    EXPECT_EQ(!ParseJson(c.text).has_value(), c.refused);
    if (!c.refused) {
      EXPECT_EQ(RepairJsonText(c.text), c.text);
    }
    auto json = ParseJson(RepairJsonText(c.text));
    ASSERT_TRUE(json.has_value()) << json.error().message();
    EXPECT_EQ(json->get<std::string>(), c.read);
  }
}

TEST(RepairJsonText, OnlyStringsAreTouched) {
  // The second overview holds escaped quotes and an escaped backslash. A scan that misread either
  // would lose track of where the string ends or replace ordinary text.
  const std::string text = R"({"results":[{"id":1,"overview":"\ud83d"},{"id":2,"overview":"ok \"\\ud83d\""}]})";
  auto json = ParseJson(RepairJsonText(text));
  ASSERT_TRUE(json.has_value()) << json.error().message();
  EXPECT_EQ((*json)["results"][0]["overview"], "\xEF\xBF\xBD");
  EXPECT_EQ((*json)["results"][1]["id"], 2);
  EXPECT_EQ((*json)["results"][1]["overview"], "ok \"\\ud83d\"");
  // Text that needs no repair comes back as it is; broken JSON stays broken.
  EXPECT_EQ(RepairJsonText(R"({"a":"\u00e9"})"), R"({"a":"\u00e9"})");
  // The string and object are never closed, and the repair does not close them.
  EXPECT_FALSE(ParseJson(RepairJsonText(R"({"a":"\ud83d)")).has_value());
  // A bad byte after the document is outside any string, so the text stays invalid.
  EXPECT_FALSE(ParseJson(RepairJsonText("{\"a\":1}\xFF")).has_value());
}

}  // namespace json_repair_test_cc
}  // namespace
}  // namespace util
