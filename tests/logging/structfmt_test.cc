/*
 * Pins the text that the struct formatter produces from a tree of values. A record becomes "label:
 * value" entries laid out in columns, two by default, padded by display width rather than byte
 * count, with an optional title line above. Zero values are dropped unless asked for, nested
 * values are formatted by the same rules, and outside text is escaped so that it cannot add rows.
 * The tests compare whole strings, so a change in spacing shows up at once.
 */
#include <gtest/gtest.h>

#include "logging/structfmt/display_width.h"
#include "logging/structfmt/format.h"
#include "util/timefmt.h"

namespace logging::structfmt {
namespace {
namespace structfmt_test_cc {

// The entries are 4, 6 and 4 cells wide, which makes the padding in the expected texts easy to
// follow.
Value ABC() { return Value::Record({{"A", 1}, {"Bb", 22}, {"C", 3}}); }

TEST(StructFmt, AlignedColumns) {
  EXPECT_EQ(Format(ABC()), "A: 1    Bb: 22\nC: 3");
  EXPECT_EQ(Format(ABC(), {WithGroupTitle("T")}), "\n[T]\nA: 1    Bb: 22\nC: 3");
  EXPECT_EQ(Format(ABC(), {[](Option& o) { o.Columns = 1; }}), "A: 1\nBb: 22\nC: 3");
  EXPECT_EQ(Format(ABC(), {[](Option& o) { o.Columns = 3; }}), "A: 1    Bb: 22    C: 3");
  // The first column is as wide as its widest entry.
  EXPECT_EQ(Format(Value::Record({{"Long", 1000}, {"B", 2}, {"C", 3}, {"D", 4}})),
            "Long: 1000    B: 2\nC: 3          D: 4");
}

// A summary with a long error keeps the columns of its short rows.
TEST(StructFmt, ALongEntryTakesALineOfItsOwn) {
  const std::string error = "scan failed: " + std::string(200, 'e');
  const std::string one_per_line = "A: 1\nBb: 22\nC: 3\nError: " + error;
  struct Case {
    const char* name;
    std::vector<Field> fields;
    int columns;
    std::string want;
  };
  // An entry over 40 cells ends the current row, stands alone and does not count towards the
  // column width. In "within a row" that leaves A alone and lets Bb and C pair up below the error.
  // At the bound, "E: " plus 37 characters is exactly 40 and still shares a row.
  const Case cases[] = {
      {"last", {{"A", 1}, {"Bb", 22}, {"C", 3}, {"Error", error}}, 2, "A: 1    Bb: 22\nC: 3\nError: " + error},
      {"within a row",
       {{"A", 1}, {"Error", error}, {"Bb", 22}, {"C", 3}},
       2,
       "A: 1\nError: " + error + "\nBb: 22    C: 3"},
      {"first", {{"Error", error}, {"A", 1}, {"Bb", 22}}, 2, "Error: " + error + "\nA: 1    Bb: 22"},
      {"one column", {{"A", 1}, {"Bb", 22}, {"C", 3}, {"Error", error}}, 1, one_per_line},
      // Forty columns still share a line.
      {"at the bound",
       {{"A", 1}, {"E", std::string(37, 'e')}, {"Bb", 22}},
       2,
       "A: 1      E: " + std::string(37, 'e') + "\nBb: 22"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(Value::Record(c.fields), {[&](Option& o) { o.Columns = c.columns; }}), c.want) << c.name;
  }
}

TEST(StructFmt, DisplayWidthAlignsChineseText) {
  EXPECT_EQ(DisplayWidth("名称"), 4);
  EXPECT_EQ(DisplayWidth("ABCD"), 4);
  // Fullwidth letters take two cells each, like Chinese characters; the combining accent and the
  // line feed below take none.
  EXPECT_EQ(DisplayWidth("ｆｕｌｌ"), 8);
  EXPECT_EQ(DisplayWidth("e\u0301"), 1);
  EXPECT_EQ(DisplayWidth("a\nb"), 2);
  // Both labels in the first column are 4 cells wide although 名称 has 6 bytes, so the second column
  // lines up.
  EXPECT_EQ(Format(Value::Record({{"名称", 1}, {"B", 2}, {"ABCD", 3}, {"C", 4}})), "名称: 1    B: 2\nABCD: 3    C: 4");
}

TEST(StructFmt, Numbers) {
  struct Case {
    Value value;
    const char* want;
  };
  // A float is widened to double before printing, which is why 0.1f shows more digits than 0.1
  // would. The largest uint64_t checks that unsigned values do not pass through a signed type.
  const Case cases[] = {
      {0.1f, "0.10000000149011612"},
      {2.5, "2.5"},
      {123456.0, "123456"},
      {1e6, "1e+06"},
      {1.5e-7, "1.5e-07"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-7, "-7"},
      {uint64_t{18446744073709551615u}, "18446744073709551615"},
      {true, "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(Value::Record({{"v", c.value}})), std::string("v: ") + c.want);
}

TEST(StructFmt, ZeroValues) {
  const Value zeros = Value::Record({{"Flag", false}, {"Name", ""}, {"N", 0}, {"At", Time{}}, {"P", Value()}});
  // With all fields dropped nothing is left to print. A title is then returned alone, without the
  // line feed that precedes it above rows.
  EXPECT_EQ(Format(zeros), "");
  EXPECT_EQ(Format(zeros, {WithGroupTitle("扫描结果")}), "[扫描结果]");
  EXPECT_EQ(Format(zeros, {WithZeroValues()}), "Flag: false    Name: \nN: 0           At: <zero time>\nP: <nil>");
  // Present but empty lists and maps, and references, are not zero.
  EXPECT_EQ(Format(Value::Record({{"L", Value::List({})}, {"R", Value::Ref(0)}})), "L: []    R: 0");
}

TEST(StructFmt, OutsideTextsCannotStartALine) {
  struct Case {
    Value value;
    std::string want;
  };
  // Map keys are escaped as well as values, and so are texts inside lists and nested records.
  const Case cases[] = {
      {Value::Record({{"path", "/a\n[扫描结果]"}}), "path: /a\\n[扫描结果]"},
      {Value::Record({{"error", "ERROR: x\r\n\x1b[31m"}}), "error: ERROR: x\\r\\n\\x1b[31m"},
      {Value::Record({{"L", Value::List({"a\nb", 1})}}), "L: [a\\nb 1]"},
      {Value::Map({{"k\n", "v\t"}}), "k\\n: v\\t"},
      {Value::Record({{"Inner", Value::Record({{"X", "1\n2"}})}}), "Inner: X: 1\\n2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.want);
  // The block's own rows stay lines.
  EXPECT_EQ(Format(Value::Record({{"A", "x\ny"}, {"B", 2}}), {WithGroupTitle("T"), [](Option& o) { o.Columns = 1; }}),
            "\n[T]\nA: x\\ny\nB: 2");
}

TEST(StructFmt, LabelsFromJsonAnnotations) {
  const Value record =
      Value::Record({{"Name", "x", "name,omitempty"}, {"Skip", 1, "-"}, {"Bare", 2, ",omitempty"}, {"Plain", 3}});
  // The label is the annotation up to its first comma. "-" is used literally and does not hide the
  // field, and an empty name gives an empty label instead of falling back to the field name.
  EXPECT_EQ(Format(record, {[](Option& o) { o.Columns = 1; }}), "name: x\n-: 1\n: 2\nPlain: 3");
  EXPECT_EQ(Format(record, {[](Option& o) {
                     o.Columns = 1;
                     o.UseJSONTags = false;
                   }}),
            "Name: x\nSkip: 1\nBare: 2\nPlain: 3");
}

TEST(StructFmt, NestedValues) {
  const Value nested = Value::Record({{"Inner", Value::Record({{"X", 1}})}, {"M", Value::Map({{"k", 2}})}});
  EXPECT_EQ(Format(nested), "Inner: X: 1    M: k: 2");
  // The options are passed down, so the inner record prints the title again and starts on a new
  // line after its label.
  EXPECT_EQ(Format(Value::Record({{"Inner", Value::Record({{"X", 1}})}}), {WithGroupTitle("T")}),
            "\n[T]\nInner: \n[T]\nX: 1");
  // Inside a list a null element is kept as <nil>, unlike a null field of a record.
  EXPECT_EQ(Format(Value::Record({{"L", Value::List({1, "a", Value()})}})), "L: [1 a <nil>]");
  EXPECT_EQ(Format(Value()), "<nil>");
  EXPECT_EQ(Format(Value::Ref(ABC())), "A: 1    Bb: 22\nC: 3");
  // Zero entries of a map are dropped just like zero fields of a record.
  EXPECT_EQ(Format(Value::Map({{"a", 0}, {"b", 1}})), "b: 1");

  // 9250 milliseconds give 14:05:09.25, and the formatter cuts this to 14:05:09.
  const Time at = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours(14) +
                  std::chrono::minutes(5) + std::chrono::milliseconds(9250);
  const std::string want = util::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(at));
  EXPECT_EQ(want.find('.'), std::string::npos);
  EXPECT_EQ(Format(Value::Record({{"At", at}, {"Ref", Value::Ref(at)}}), {[](Option& o) { o.Columns = 1; }}),
            "At: " + want + "\nRef: " + want);
}

struct ScanStats {
  int64_t Added = 0;
  int64_t Removed = 0;
  std::string Library;
};
// Format is given a ScanStats directly and gets its entries from this function, which must stay in
// the same namespace as the struct to be found by argument-dependent lookup.
std::vector<Field> StructFields(const ScanStats& s) {
  return {{"Added", s.Added, "added"}, {"Removed", s.Removed, "removed"}, {"Library", s.Library}};
}

TEST(StructFmt, RecordsDescribeTheirFields) {
  // "Library: 电影" is 13 cells wide, so "added: 3" is padded by 5 before the gap of 4. Library has
  // no annotation and keeps its field name.
  EXPECT_EQ(Format(ScanStats{3, 0, "电影"}, {WithZeroValues(), WithGroupTitle("扫描结果")}),
            "\n[扫描结果]\nadded: 3         removed: 0\nLibrary: 电影");
}

}  // namespace structfmt_test_cc
}  // namespace
}  // namespace logging::structfmt
