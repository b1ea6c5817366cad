/*
 * Checks that one description of a struct's fields drives its JSON schema, its encoding and its
 * decoding alike. The DescribeRecord overloads tie JSON keys to members; SchemaOf, Encode and
 * Decode then work from the type alone, and ValidateAgainstSchema holds encoded values against the
 * derived schema. Binding is used both by itself and as a list element, so that error messages can
 * be checked for nested places too.
 */
#include "mcpserver/record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

#include "mcpserver/schema_validate.h"

namespace mcpserver {
namespace {
namespace record_test_cc {

struct Binding {
  uint64_t MediaID = 0;
  int EpisodeNumber = 0;
};
// The tag argument carries no data and only picks the overload, so the describing functions of
// different structs can share one name. The third argument of Field comes out as the "description"
// in the schema.
Record<Binding> DescribeRecord(TypeTag<Binding>) {
  return Record<Binding>()
      .Field("mediaId", &Binding::MediaID, "media id")
      .Field("episodeNumber", &Binding::EpisodeNumber, "episode");
}

// A record of another folder with a JSON form of its own.
struct Item {
  std::string Title;
  util::SysTime UpdatedAt;
};
// Writes "fixed" whatever UpdatedAt holds, so an encoded value shows whether this function or the
// field description produced it.
void to_json(util::Json& j, const Item& item) { j = {{"title", item.Title}, {"updatedAt", "fixed"}}; }
Record<Item> DescribeRecord(TypeTag<Item>) {
  return Record<Item>().Field("title", &Item::Title).Field("updatedAt", &Item::UpdatedAt);
}

// Holds one member of several kinds, so that a single expected schema covers them. Embedded does
// not become a nested object: its title and updatedAt stand beside playedAt in the outer one.
struct Everything {
  Item Embedded;
  util::SysTime PlayedAt;
  bool Flag = false;
  int64_t Signed = 0;
  uint32_t Unsigned = 0;
  double Score = 0;
  std::optional<std::string> Maybe;
  std::vector<Binding> Bindings;
  // Described with OmitEmpty, so it is missing from "required" and an empty string leaves the key
  // out of the encoded object.
  std::string Note;
};
Record<Everything> DescribeRecord(TypeTag<Everything>) {
  return Record<Everything>()
      .Embed(&Everything::Embedded)
      .Field("playedAt", &Everything::PlayedAt)
      .Field("flag", &Everything::Flag)
      .Field("signed", &Everything::Signed)
      .Field("unsigned", &Everything::Unsigned)
      .Field("score", &Everything::Score)
      .Field("maybe", &Everything::Maybe)
      .Field("bindings", &Everything::Bindings, "the bindings")
      .OmitEmpty("note", &Everything::Note);
}

TEST(RecordTest, SchemaFollowsTheFieldTypesAndDescriptions) {
  // The order inside "required" counts in this comparison: the embedded fields come first, then
  // the others as described.
  EXPECT_EQ(SchemaOf<Everything>(), util::Json::parse(R"({
    "type": "object",
    "properties": {
      "title": {"type": "string"},
      "updatedAt": {"type": "string"},
      "playedAt": {"type": "string"},
      "flag": {"type": "boolean"},
      "signed": {"type": "integer"},
      "unsigned": {"type": "integer", "minimum": 0},
      "score": {"type": "number"},
      "maybe": {"type": ["null", "string"]},
      "bindings": {
        "type": ["null", "array"],
        "items": {
          "type": "object",
          "properties": {
            "mediaId": {"type": "integer", "minimum": 0, "description": "media id"},
            "episodeNumber": {"type": "integer", "description": "episode"}
          },
          "required": ["mediaId", "episodeNumber"],
          "additionalProperties": false
        },
        "description": "the bindings"
      },
      "note": {"type": "string"}
    },
    "required": ["title", "updatedAt", "playedAt", "flag", "signed", "unsigned", "score", "maybe", "bindings"],
    "additionalProperties": false})"));
}

TEST(RecordTest, EncodeUsesOwnJsonOfARecordAndLeavesOutEmptyFields) {
  util::SysTime played = *util::ParseRFC3339("2024-05-01T10:00:00Z");
  // Item's time is left at its default although "fixed" is expected below, and the empty last
  // string must make "note" disappear. The inner {12, 3} is one Binding: media 12, episode 3.
  Everything e{{"Heat", {}}, played, true, -3, 7, 1.5, std::nullopt, {{12, 3}}, ""};
  util::Json json = Encode(e);
  EXPECT_EQ(json, util::Json::parse(R"({"title": "Heat", "updatedAt": "fixed",
      "playedAt": ")" + util::FormatRFC3339(played) +
                                    R"(", "flag": true, "signed": -3,
      "unsigned": 7, "score": 1.5, "maybe": null, "bindings": [{"mediaId": 12, "episodeNumber": 3}]})"));
  // "fixed" passes because the schema asks no more of updatedAt than a string.
  EXPECT_TRUE(ValidateAgainstSchema(SchemaOf<Everything>(), json));
  // "fixed" is not an RFC 3339 time, so a copy gets a readable one before it is decoded back into
  // a SysTime.
  util::Json readable = json;
  readable["updatedAt"] = "2024-05-02T00:00:00Z";
  auto back = Decode<Everything>(readable);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->PlayedAt, played);
  EXPECT_EQ(back->Bindings[0].MediaID, 12u);
  e.Note = "n";
  e.Bindings.clear();
  // The second encoding covers the opposite cases: a note that is set appears, and an emptied
  // vector gives [] although the schema would also admit null.
  json = Encode(e);
  EXPECT_EQ(json["note"], "n");
  EXPECT_EQ(json["bindings"], util::Json::array()) << "a list is never null";
}

TEST(RecordTest, DecodeReadsNestedListsAndRefusesOutOfRangeIntegers) {
  // 18446744073709551615 is 2^64 - 1, the largest uint64_t, and must survive without a detour
  // through double. -2.0 is written as a float but is whole, so an int takes it.
  auto ok = Decode<Binding>(util::Json::parse(R"({"mediaId": 18446744073709551615, "episodeNumber": -2.0})"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->MediaID, 18446744073709551615u);
  EXPECT_EQ(ok->EpisodeNumber, -2);

  struct Case {
    std::string json;
    std::string error;
  };
  // Values just past the edge: 2147483648 is 2^31, one above the int maximum, and
  // 1.8446744073709552e19 is 2^64 as a double. The uint64_t maximum itself rounds up to that
  // double, so a plain "not greater than" comparison in double would let it through.
  for (const Case& c : std::vector<Case>{
           {R"({"mediaId": 1, "episodeNumber": 2147483648})", "\"episodeNumber\": 2147483648 is out of range"},
           {R"({"mediaId": 1.8446744073709552e19, "episodeNumber": 1})",
            "\"mediaId\": 1.8446744073709552e+19 is out of range"},
           {R"({"mediaId": -1, "episodeNumber": 1})", "\"mediaId\": -1 is out of range"},
           {R"({"mediaId": "1", "episodeNumber": 1})", "\"mediaId\": want integer, got string"},
       }) {
    auto failed = Decode<Binding>(util::Json::parse(c.json));
    ASSERT_FALSE(failed) << c.json;
    EXPECT_EQ(failed.error().message(), c.error);
  }
  auto list = Decode<std::vector<Binding>>(
      util::Json::parse(R"([{"mediaId": 1, "episodeNumber": 1}, {"mediaId": 2, "episodeNumber": 0.5}])"));
  ASSERT_FALSE(list);
  // The place joins the list index and the key, and a fraction is reported as out of range as
  // well.
  EXPECT_EQ(list.error().message(), "\"[1].episodeNumber\": 0.5 is out of range");
}

TEST(RecordTest, SaturatedIntegerIsClampedToTheInt64Range) {
  EXPECT_EQ(SchemaOf<SaturatedInt>(), util::Json({{"type", "integer"}}));
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::string json;
    int64_t value;
  };
  // 9223372036854775808 is 2^63, one above kMax, and its negative is exactly kMin. The float cases
  // must be clamped before any cast, since converting a double outside the int64_t range is
  // undefined in C++.
  for (const Case& c : std::vector<Case>{
           {"-7", -7},
           {"2147483648", 2147483648},
           {"9223372036854775807", kMax},
           {"9223372036854775808", kMax},
           {"18446744073709551615", kMax},
           {"9223372036854776000.0", kMax},
           {"1e300", kMax},
           {"-9223372036854775808", kMin},
           {"-1e300", kMin},
           {"-4.0", -4},
       }) {
    auto v = Decode<SaturatedInt>(util::Json::parse(c.json));
    ASSERT_TRUE(v) << c.json << ": " << v.error().message();
    EXPECT_EQ(v->value, c.value) << c.json;
  }
  // This is the JSON string "5", not a number; saturation does not extend to other types.
  EXPECT_FALSE(Decode<SaturatedInt>(util::Json("5")));
  EXPECT_EQ(Encode(SaturatedInt{-3}), util::Json(-3));
}

TEST(RecordTest, ValidationNamesThePlaceOfTheFirstFailure) {
  util::Json schema = SchemaOf<Everything>();
  util::Json good = Encode(Everything{});
  ASSERT_TRUE(ValidateAgainstSchema(schema, good));
  struct Case {
    std::string key;
    util::Json value;
    std::string error;
  };
  // An empty error means that the value is accepted: 2.0 counts as an integer and 3 as a number.
  // Failures at the top level are reported under "value", as there is no key to name.
  for (const Case& c : std::vector<Case>{
           {"flag", 1, "\"flag\": want boolean, got number"},
           {"unsigned", -1, "\"unsigned\": -1 is below the minimum 0"},
           {"signed", 2.5, "\"signed\": want integer, got number"},
           {"signed", 2.0, ""},
           {"score", 3, ""},
           {"maybe", nullptr, ""},
           {"maybe", 3, "\"maybe\": want null or string, got number"},
           {"bindings", nullptr, ""},
           {"bindings", util::Json::parse(R"([{"mediaId": 1}])"),
            "\"bindings[0]\": missing required property \"episodeNumber\""},
           {"bindings", util::Json::parse(R"([{"mediaId": 1, "episodeNumber": 1, "x": 0}])"),
            "\"bindings[0]\": unexpected property \"x\""},
           {"other", 1, "value: unexpected property \"other\""},
       }) {
    util::Json value = good;
    value[c.key] = c.value;
    auto status = ValidateAgainstSchema(schema, value);
    EXPECT_EQ(status ? "" : status.error().message(), c.error) << c.key << " " << c.value.dump();
  }
}

}  // namespace record_test_cc
}  // namespace
}  // namespace mcpserver
