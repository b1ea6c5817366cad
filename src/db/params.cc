/*
 * Writes doubles as parameter text and checks a text before it is sent.
 */
#include "db/params.h"

#include <fmt/format.h>

#include "util/utf8.h"

namespace db {

// The shortest digits that read back as the same double: 0.1 gives "0.1".
Param::Param(double value) : text_(fmt::format("{}", value)) {}

std::string Param::Unsendable() const {
  if (!text_) return "";
  if (text_->find('\0') != std::string::npos) return "holds a NUL character";
  if (!util::IsValidUtf8(*text_)) return "is not valid UTF-8 text";
  return "";
}

}  // namespace db
