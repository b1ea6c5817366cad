#include "logging/structfmt/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "logging/structfmt/display_width.h"
#include "util/text.h"
#include "util/timefmt.h"

namespace logging::structfmt {
namespace {
namespace format_cc {

using Kind = Value::Kind;

// The widest entry that shares a line with others, in display columns.
constexpr int kMaxShortWidth = 40;

struct Entry {
  std::string name;
  std::string value;
};

// Shortest digits that read back to the same double; exponent notation when
// the decimal exponent is below -4 or at least `exponent_from`.
std::string FloatText(double d, int exponent_from) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, sci.ptr - buf);
  int exponent = 0;
  std::string_view exp_text = text.substr(text.find('e') + 1);
  // from_chars does not accept a leading plus sign, so "+06" has to become "06".
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // 1500000 is "1.5e+06" with exponent 6: it stays so when exponent_from is 6 and becomes
  // "1500000" when it is 21. 100000 has exponent 5 and is written out in both cases.
  if (exponent < -4 || exponent >= exponent_from) return std::string(text);
  auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, fixed.ptr - buf);
}

std::string TimeText(Time t) {
  // The default time point is the clock's epoch, so that exact instant also prints as "<zero
  // time>".
  if (t == Time{}) return "<zero time>";
  return util::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(t));
}

// The plain text form of a value, as inside a list.
std::string DefaultText(const Value& v) {
  auto joined = [](const auto& items, auto&& text) {
    std::string out;
    for (const auto& item : items) {
      if (!out.empty()) out += ' ';
      out += text(item);
    }
    return out;
  };
  switch (v.kind()) {
    case Kind::kNil:
      return "<nil>";
    case Kind::kBool:
      return v.b() ? "true" : "false";
    case Kind::kInt:
      return std::to_string(v.i());
    case Kind::kUint:
      return std::to_string(v.u());
    case Kind::kFloat:
      return FloatText(v.d(), 21);
    case Kind::kString:
      return v.s();
    case Kind::kTime:
      return TimeText(v.t());
    case Kind::kRecord:
      // Only the values appear, without field names: a record with the fields 1 and "x" gives "{1
      // x}".
      return "{" + joined(v.fields(), [](const Field& f) { return DefaultText(f.value); }) + "}";
    case Kind::kMap:
      return "map[" +
             joined(v.entries(), [](const MapEntry& e) { return DefaultText(e.key) + ":" + DefaultText(e.value); }) +
             "]";
    case Kind::kList:
      return "[" + joined(v.items(), DefaultText) + "]";
    case Kind::kRef:
      // Value::Ref stores exactly one item, so front() exists. A reference to 5 gives "&5".
      return "&" + DefaultText(v.items().front());
  }
  return "";
}

bool IsTime(const Value& v) {
  return v.kind() == Kind::kTime || (v.kind() == Kind::kRef && v.items().front().kind() == Kind::kTime);
}

// Decides what Block leaves out. A record is zero when all its fields are, hence also when it has
// none.
bool IsZero(const Value& v) {
  switch (v.kind()) {
    case Kind::kNil:
      return true;
    case Kind::kBool:
      return !v.b();
    case Kind::kInt:
      return v.i() == 0;
    case Kind::kUint:
      return v.u() == 0;
    case Kind::kFloat:
      return v.d() == 0;
    case Kind::kString:
      return v.s().empty();
    case Kind::kTime:
      return v.t() == Time{};
    case Kind::kRef:
      // A reference counts as set even when its target is 0 or empty; a reference to the default
      // time point is the exception.
      return IsTime(v) && v.items().front().t() == Time{};
    // An empty map or list is still a value and is shown; an absent one is kNil and counts as
    // zero.
    case Kind::kMap:
    case Kind::kList:
      return false;
    case Kind::kRecord:
      for (const Field& f : v.fields()) {
        if (!IsZero(f.value)) return false;
      }
      return true;
  }
  return false;
}

class Formatter {
 public:
  explicit Formatter(const Option& option) : option_(option) {}

  std::string Block(const Value& value) const {
    // Only one level of reference is taken off, so a reference to a record prints like the record
    // itself.
    const Value& v = value.kind() == Kind::kRef ? value.items().front() : value;
    if (value.kind() == Kind::kNil) return "<nil>";
    std::vector<Entry> entries;
    if (v.kind() == Kind::kRecord) {
      for (const Field& f : v.fields()) {
        if (!option_.IncludeZeroValues && IsZero(f.value)) continue;
        entries.push_back({Label(f), Text(f.value)});
      }
    } else if (v.kind() == Kind::kMap) {
      for (const MapEntry& e : v.entries()) {
        if (!option_.IncludeZeroValues && IsZero(e.value)) continue;
        entries.push_back({Text(e.key), Text(e.value)});
      }
    } else {
      // A scalar or list has no entries to lay out. Floats on this path switch to exponent
      // notation at 21, not at 6 as in Text.
      return EscapeControls(DefaultText(v));
    }
    std::string prefix = option_.GroupTitle.empty() ? "" : "\n[" + option_.GroupTitle + "]\n";
    return MultiColumn(entries, prefix);
  }

 private:
  std::string Label(const Field& f) const {
    if (!option_.UseJSONTags || f.json.empty()) return f.name;
    // "name,omitempty" gives "name"; without a comma find returns npos and substr keeps the whole
    // text.
    return f.json.substr(0, f.json.find(','));
  }

  std::string Text(const Value& v) const {
    // Times are handled before the switch, so a reference to one prints without "&" and does not
    // fall into the default case.
    if (IsTime(v)) return TimeText(v.kind() == Kind::kRef ? v.items().front().t() : v.t());
    switch (v.kind()) {
      case Kind::kBool:
      case Kind::kInt:
      case Kind::kUint:
        return DefaultText(v);
      case Kind::kString:
      case Kind::kList:
        return EscapeControls(DefaultText(v));
      case Kind::kFloat:
        return FloatText(v.d(), 6);
      default:
        return Block(v);
    }
  }

  // Short entries fill the columns, each column as wide as its widest one;
  // a long entry ends the row and takes a line of its own, so that one long
  // text does not push every row apart.
  std::string MultiColumn(const std::vector<Entry>& entries, const std::string& prefix) const {
    // Without entries only the trimmed title is left. Returning here also guarantees that the
    // pop_back at the end has a line feed to remove.
    if (entries.empty()) return std::string(util::TrimSpace(prefix));
    const size_t columns = option_.Columns < 1 ? 1 : option_.Columns;
    std::vector<std::string> texts;
    std::vector<int> text_widths;
    // Each entry's column, or none for a long one.
    std::vector<std::optional<size_t>> column_of;
    std::vector<int> widths(columns, 0);
    size_t column = 0;
    // The first pass places all entries and measures the columns; padding has to wait for it,
    // since a later row can still widen a column.
    for (const Entry& e : entries) {
      texts.push_back(e.name + ": " + e.value);
      text_widths.push_back(DisplayWidth(texts.back()));
      // Long entries are left out of `widths`. With two columns, short A, long L, short B and C
      // get the columns 0, none, 0, 1 and print as three rows: A, then L, then B beside C. With a
      // single column there is nothing to align, so length does not matter.
      if (columns > 1 && text_widths.back() > kMaxShortWidth) {
        column_of.push_back(std::nullopt);
        column = 0;
        continue;
      }
      column_of.push_back(column);
      widths[column] = std::max(widths[column], text_widths.back());
      column = (column + 1) % columns;
    }
    std::string out = prefix;
    for (size_t i = 0; i < entries.size(); ++i) {
      out += texts[i];
      // A row also ends before a long entry or one that starts at column 0. The test for the last
      // entry must come before the reads of column_of[i + 1], which would otherwise run past the
      // end.
      const bool row_end = !column_of[i] || *column_of[i] == columns - 1 || i + 1 == entries.size() ||
                           !column_of[i + 1] || *column_of[i + 1] == 0;
      if (row_end) {
        out += '\n';
        continue;
      }
      // Fills up to the column's width plus a gap of four: width 12 and text 7 give 9 spaces. The
      // width is the maximum over the column's texts, so the difference is not negative.
      out.append(widths[*column_of[i]] - text_widths[i] + 4, ' ');
    }
    out.pop_back();
    return out;
  }

  // Held by reference: the Option must outlive the formatter, as the local one in Format does.
  const Option& option_;
};

}  // namespace format_cc
}  // namespace

OptionFunc WithZeroValues() {
  return [](Option& o) { o.IncludeZeroValues = true; };
}

OptionFunc WithGroupTitle(std::string title) {
  // The title is copied on each call, not moved out, so the same option function can be used
  // again.
  return [title = std::move(title)](Option& o) { o.GroupTitle = title; };
}

Escaped Format(const Value& value, const std::vector<OptionFunc>& options) {
  Option option;
  for (const auto& fn : options) fn(option);
  return Escaped(format_cc::Formatter(option).Block(value));
}

}  // namespace logging::structfmt
