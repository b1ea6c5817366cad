#include "util/json_flat_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json.h"

namespace util {
namespace {
namespace json_flat_reader_test_cc {

struct Person {
  std::string Name;
  int64_t Age = 0;
  double Score = 0;
  bool operator==(const Person&) const = default;
};

const JsonField<Person> kPersonFields[] = {{"name", &Person::Name}, {"age", &Person::Age}, {"score", &Person::Score}};

// What a reader over a parsed tree gives: every object element of the
// top-level array, each read by GetJsonFields.
std::vector<Person> FromTree(const Json& j) {
  std::vector<Person> out;
  if (!j.is_array()) return out;
  for (const auto& element : j) {
    if (!element.is_object()) continue;
    GetJsonFields<Person>(element, kPersonFields, out.emplace_back());
  }
  return out;
}

TEST(JsonRecords, ReadsAsTheTreeDoes) {
  const std::string cases[] = {
      "[]", R"([{"name":"A","age":3,"score":1.5}])", R"({"name":"not a list"})", R"("text")",
      R"([1,"x",null,[{"name":"nested"}],{"name":"B"}])",
      R"([{"name":7,"age":"old","score":true}])",                // wrong types leave members alone
      R"([{"age":4.9,"score":2}])",                              // numbers cross kinds
      R"([{"age":18446744073709551615}])",                       // unsigned past int64
      R"([{"name":{"name":"deep"},"age":[1],"other":"o"},{}])",  // containers as values
      R"([{"name":"\u540d\"\\"}])",
      // As stored columns print them, and every kind of space between.
      R"([{"age": -3, "name": "名字", "score": 2.5e1}, {"age": 0, "score": -0.0}])",
      " \n[ {\t\"name\" : \"x\" ,\"age\":\r7} ]\r\n", R"([{"age":1E2,"score":1e-2},{"age":-0,"score":-1.5E+3}])",
      R"([{"name":true,"age":null,"score":false},true,false,null])",
      R"([{"age":-9223372036854775809,"score":18446744073709551616}])",  // past both kinds of integer
  };
  for (const std::string& text : cases) {
    std::vector<Person> got;
    ASSERT_TRUE(ReadJsonRecords<Person>(text, kPersonFields, got)) << text;
    EXPECT_EQ(got, FromTree(*ParseJson(text))) << text;
  }
}

TEST(JsonRecords, FailsAsParseJsonDoes) {
  std::string deep = "[" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "]";
  struct Case {
    std::string text;
    const ErrorId* id;  // null: a parse error
  } cases[] = {
      {deep, &kErrJsonTooDeep},
      {std::string("[{\"name\":\"a\0\"}]", 14), &kErrJsonHoldsNul},
      {R"([{"name":"A"},)", nullptr},
      {"", nullptr},
      {"[01]", nullptr},
      {"[1.]", nullptr},
      {"[1e]", nullptr},
      {"[-]", nullptr},
      {"[.5]", nullptr},
      {"[tru]", nullptr},
      {R"([{"name" "a"}])", nullptr},
      {R"([{"name":"a",}])", nullptr},
      {R"([{"name":"a"}] x)", nullptr},
      {R"([{"name":"a"}][])", nullptr},
      {"[\"a\tb\"]", nullptr},          // a control character in a string
      {"[\"\xC0\xAF\"]", nullptr},      // an overlong sequence
      {"[\"\xED\xA0\x80\"]", nullptr},  // a surrogate
      {"[\"\xE5\x90\"]", nullptr},      // a cut sequence
      {"[{\"name\":\"a\"}", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<Person> got = {Person{"kept"}};
    auto read = ReadJsonRecords<Person>(c.text, kPersonFields, got);
    ASSERT_FALSE(read) << c.text;
    EXPECT_FALSE(ParseJson(c.text));
    if (c.id != nullptr) {
      EXPECT_TRUE(read.error().Is(*c.id)) << read.error().message();
    }
    EXPECT_EQ(got, std::vector<Person>{Person{"kept"}}) << "a failed read adds nothing";
  }
}

}  // namespace json_flat_reader_test_cc
}  // namespace
}  // namespace util
