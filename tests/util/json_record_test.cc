/*
 * Describes small structs as JSON records and checks that text output, tree encoding, schema and
 * decoding all follow the one description. The library reaches a description through the
 * DescribeRecord overload for the struct's TypeTag, so a change there shows up in all four. Key
 * order and the treatment of empty values are part of what is checked.
 */
#include "util/json_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_writer.h"

namespace util {
namespace {
namespace json_record_test_cc {

struct Sample {
  std::string Name;
  int64_t Count = 0;
  std::vector<std::string> Tags;
};

Record<Sample> DescribeRecord(TypeTag<Sample>) {
  using T = Sample;
  return Record<T>()
      .Constant("version", "v1")
      .Field("name", &T::Name)
      .OmitEmpty("count", &T::Count)
      .NullWhenEmpty("tags", &T::Tags);
}

void WriteJson(JsonWriter& w, const Sample& s) { WriteJsonRecord(w, s); }

TEST(JsonRecord, TextAndTreeFollowTheEmptyRuleOfEachField) {
  struct Case {
    Sample sample;
    std::string want;
  };
  // The three fields treat emptiness differently. In the first sample the empty name is still
  // written as "", the zero count loses its key, and the empty tags become null.
  const Case cases[] = {
      {{}, R"({"version":"v1","name":"","tags":null})"},
      {{"a", 2, {"x"}}, R"({"version":"v1","name":"a","count":2,"tags":["x"]})"},
      {{"a", 0, {"x", "y"}}, R"({"version":"v1","name":"a","tags":["x","y"]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteJsonText(c.sample), c.want);
    EXPECT_EQ(DumpJson(EncodeRecord(c.sample)), c.want);
  }
}

TEST(JsonRecord, SchemaRequiresEveryKeyButTheOmittedOnes) {
  Json schema = SchemaOf<Sample>();
  // A key that may be null is still present, so tags is required; count can be absent, so it is
  // not.
  EXPECT_EQ(schema["required"], Json::array({"version", "name", "tags"}));
  EXPECT_EQ(schema["properties"]["version"], Json({{"const", "v1"}}));
}

TEST(JsonRecord, ReadsBackWhatItWrote) {
  Sample s{"a", 2, {"x"}};
  auto read = Decode<Sample>(EncodeRecord(s));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Name, "a");
  EXPECT_EQ(read->Count, 2);
  EXPECT_EQ(read->Tags, s.Tags);
  // An empty sample is written with null tags and no count, and decoding has to accept both.
  auto empty = Decode<Sample>(EncodeRecord(Sample{}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->Tags.empty());
}

// Fields that two records share, each record with its own place for them
// and its own rule for empty values.
struct Facts {
  std::string Note;
  std::vector<std::string> Tags;

  // Passes name and member pairs to a visitor and decides nothing about empties, so the record
  // that pulls them in chooses the rule.
  template <typename F>
  static void Fields(F&& f) {
    f("note", &Facts::Note);
    f("tags", &Facts::Tags);
  }
};
struct Full : Facts {
  int64_t ID = 0;
};
struct Brief : Facts {
  int64_t ID = 0;
};

Record<Full> DescribeRecord(TypeTag<Full>) { return Record<Full>().Field("id", &Full::ID).BaseFields<Facts>(); }
Record<Brief> DescribeRecord(TypeTag<Brief>) {
  // Call order is key order: the shared fields come before id here and after it in Full. The empty
  // note is dropped, giving tags and then id.
  return Record<Brief>().BaseFieldsOmitEmpty<Facts>().Field("id", &Brief::ID);
}

TEST(JsonRecord, SharedBaseFieldsTakeEachRecordsPlaceAndEmptyRule) {
  Full full;
  full.ID = 1;
  full.Tags = {"x"};
  EXPECT_EQ(WriteJsonText(full), R"({"id":1,"note":"","tags":["x"]})");
  EXPECT_EQ(SchemaOf<Full>()["required"], Json::array({"id", "note", "tags"}));
  auto read = Decode<Full>(EncodeRecord(full));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Tags, full.Tags);

  Brief brief;
  brief.ID = 1;
  brief.Tags = {"x"};
  EXPECT_EQ(WriteJsonText(brief), R"({"tags":["x"],"id":1})");
  EXPECT_EQ(SchemaOf<Brief>()["required"], Json::array({"id"}));
}

}  // namespace json_record_test_cc
}  // namespace
}  // namespace util
