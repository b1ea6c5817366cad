#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/params.h"

namespace media::store {

// The bound parameters and the conditions of one statement being built.
// Every value goes in through Arg, which returns its placeholder ($1, $2
// ...), so no value ever becomes SQL text.
class SqlArgs {
 public:
  std::string Arg(db::Param value);
  // Arg as a function, for the statement builders of a row description.
  auto Bind() {
    return [this](db::Param value) { return Arg(std::move(value)); };
  }
  // "$n::bigint[]": the list as one array value.
  std::string IDArray(const std::vector<uint64_t>& ids);
  // "= ANY($n::bigint[])" and "= ANY($n::text[])" operands of a list.
  std::string IDList(const std::vector<uint64_t>& ids);
  std::string TextList(const std::vector<std::string>& values);

  // Adds one condition; conditions are joined with AND, each in parentheses.
  void Where(std::string condition);
  // " WHERE (c1) AND (c2)", or "" without conditions.
  std::string WhereSql() const;
  // WhereSql, then forgets the conditions but keeps the parameters, so that
  // an outer statement around this one goes on numbering after them.
  std::string TakeWhereSql();

  const db::Params& params() const { return params_; }

 private:
  db::Params params_;
  std::vector<std::string> conditions_;
};

// The PostgreSQL array literal of a list of texts, every element quoted.
std::string TextArrayLiteral(const std::vector<std::string>& values);

}  // namespace media::store
