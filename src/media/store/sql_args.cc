/*
 * Collects the parameters and conditions of one SQL statement while its text is being built. A
 * list is bound as a single array literal, so the text stays the same whatever its length.
 */
#include "media/store/sql_args.h"

namespace media::store {

std::string SqlArgs::Arg(db::Param value) {
  params_.push_back(std::move(value));
  // Taken after the push, the size is the 1-based number: the first value gives $1.
  return "$" + std::to_string(params_.size());
}

std::string SqlArgs::IDArray(const std::vector<uint64_t>& ids) {
  // An empty list gives "{}", and a comparison with ANY of it matches no row.
  std::string literal = "{";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) literal += ",";
    literal += std::to_string(ids[i]);
  }
  literal += "}";
  return Arg(literal) + "::bigint[]";
}

std::string SqlArgs::IDList(const std::vector<uint64_t>& ids) { return "ANY(" + IDArray(ids) + ")"; }

std::string SqlArgs::TextList(const std::vector<std::string>& values) {
  return "ANY(" + Arg(TextArrayLiteral(values)) + "::text[])";
}

void SqlArgs::Where(std::string condition) { conditions_.push_back("(" + std::move(condition) + ")"); }

std::string SqlArgs::WhereSql() const {
  if (conditions_.empty()) return "";
  std::string out = " WHERE ";
  for (size_t i = 0; i < conditions_.size(); ++i) {
    if (i > 0) out += " AND ";
    out += conditions_[i];
  }
  return out;
}

std::string SqlArgs::TakeWhereSql() {
  std::string sql = WhereSql();
  conditions_.clear();
  return sql;
}

std::string TextArrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ",";
    out += '"';
    for (char c : values[i]) {
      // Inside the quotes only these two characters need escaping; commas, braces, the word NULL
      // and empty texts stay plain data.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += "}";
  return out;
}

}  // namespace media::store
