#pragma once

#include <functional>
#include <string>
#include <vector>

#include "logging/escape.h"
#include "logging/structfmt/value.h"

namespace logging::structfmt {

struct Option {
  bool IncludeZeroValues = false;
  bool UseJSONTags = true;
  std::string GroupTitle;
  int Columns = 2;  // values below 1 count as 1
};

using OptionFunc = std::function<void(Option&)>;

OptionFunc WithZeroValues();
OptionFunc WithGroupTitle(std::string title);

// A record or map as a block of aligned "label: value" entries, Columns per
// line, measured by display width; zero values are left out unless asked
// for. Time points print in RFC 3339 to the second. Texts and map keys are
// escaped, so the block's only line feeds are its own rows.
Escaped Format(const Value& value, const std::vector<OptionFunc>& options = {});

// A record type describes itself by a function StructFields(const T&) that
// returns its fields, found by argument-dependent lookup.
template <typename T>
requires requires(const T& record) {
  { StructFields(record) } -> std::convertible_to<std::vector<Field>>;
}
Escaped Format(const T& record, const std::vector<OptionFunc>& options = {}) {
  return Format(Value::Record(StructFields(record)), options);
}

}  // namespace logging::structfmt
