/*
 * Holds the parts of RowTable that do not depend on the record type. Times are selected as
 * microseconds and read back by ReadTime, while the write rules are format texts that RowTable
 * fills in later. CheckedAtStart adds description builders to a process-wide list, which
 * CheckDescriptions runs.
 */
#include "db/row_table.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "util/text.h"

namespace db {

std::string EpochMicros(std::string_view column) {
  return fmt::format("(EXTRACT(EPOCH FROM {}) * 1000000)::bigint", column);
}

std::optional<util::SysTime> ReadTime(const pqxx::field& field) {
  if (field.is_null()) return std::nullopt;
  return util::SysTime(
      std::chrono::duration_cast<util::SysTime::duration>(std::chrono::microseconds(field.as<int64_t>())));
}

WriteRule MadeAt() { return {"COALESCE({0}, now())", "COALESCE({0}, {1})"}; }

WriteRule ChangedAt() { return {"COALESCE({0}, now())", "now()"}; }

WriteRule EmptyAs(std::string_view fallback) {
  // The doubled braces leave {0} for the later fill: the fallback movie gives COALESCE(NULLIF({0},
  // ''), 'movie').
  std::string rule = fmt::format("COALESCE(NULLIF({{0}}, ''), '{}')", fallback);
  return {rule, rule};
}

namespace {
namespace row_table_cc {

// Filled while the process's statics are made, before main; read at start.
std::vector<std::function<void()>>& Registered() {
  // Made on first use, so it exists whichever file's statics register first.
  static auto* describe = new std::vector<std::function<void()>>;
  return *describe;
}

}  // namespace row_table_cc
}  // namespace

void CheckedAtStart::Register(std::function<void()> describe) {
  row_table_cc::Registered().push_back(std::move(describe));
}

util::Status CheckDescriptions() {
  std::vector<std::string> faults;
  for (const auto& describe : row_table_cc::Registered()) {
    try {
      describe();
    } catch (const std::exception& e) {
      // Collected rather than returned, so one start reports every fault.
      faults.emplace_back(e.what());
    }
  }
  if (faults.empty()) return util::Ok();
  return util::Fail(util::Join(faults, "; "));
}

namespace row_internal {

util::Result<util::Json> ParseField(const pqxx::field& field) {
  return util::ParseJson(std::string_view(field.c_str(), field.size()));
}

util::Status ReadTexts(const pqxx::field& field, std::vector<std::string>& out) {
  // NULL, like JSON that is not an array, leaves the list as it was.
  if (field.is_null()) return util::Ok();
  auto json = ParseField(field);
  if (!json) return util::Fail(json.error());
  if (!json->is_array()) return util::Ok();
  for (const auto& element : *json) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return util::Ok();
}

std::string ColumnNameOf(std::string_view key) {
  std::string column;
  for (char c : key) {
    // Only ASCII capitals split, one underscore each: posterURL becomes poster_u_r_l.
    if (c >= 'A' && c <= 'Z') {
      column += '_';
      c = static_cast<char>(c - 'A' + 'a');
    }
    column += c;
  }
  return column;
}

}  // namespace row_internal
}  // namespace db
