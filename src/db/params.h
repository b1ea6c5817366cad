#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/integral.h"
#include "util/timefmt.h"

namespace db {

// One bound parameter of a statement in its text form, or NULL. PostgreSQL
// reads the text as the parameter's type, so values never enter SQL text.
class Param {
 public:
  Param(std::nullptr_t) {}                                      // NOLINT
  Param(std::string value) : text_(std::move(value)) {}         // NOLINT
  Param(std::string_view value) : text_(std::string(value)) {}  // NOLINT
  Param(const char* value) : text_(std::string(value)) {}       // NOLINT
  Param(bool value) : text_(value ? "true" : "false") {}        // NOLINT
  template <util::NonBoolIntegral T>
  Param(T value) : text_(std::to_string(value)) {}                         // NOLINT
  Param(double value);                                                     // NOLINT
  Param(util::SysTime value) : text_(util::FormatRFC3339(value, true)) {}  // NOLINT
  template <typename T>
  Param(const std::optional<T>& value) {  // NOLINT
    if (value) text_ = Param(*value).text_;
  }

  const std::optional<std::string>& text() const { return text_; }
  // Why the text cannot go to the server as it is, empty when it can:
  // libpq reads it as a C string, which a NUL would cut short, and the
  // server refuses text that is not UTF-8.
  std::string Unsendable() const;

 private:
  std::optional<std::string> text_;
};

using Params = std::vector<Param>;

}  // namespace db
