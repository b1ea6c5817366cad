#pragma once

#include <fmt/format.h>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <pqxx/row>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/params.h"
#include "util/error.h"
#include "util/json.h"
#include "util/json_record.h"
#include "util/timefmt.h"

namespace db {

// A timestamptz column selected as whole microseconds since the epoch, so
// that its time is read exactly.
std::string EpochMicros(std::string_view column);
// The one reader of a time column selected with EpochMicros; none for NULL.
std::optional<util::SysTime> ReadTime(const pqxx::field& field);

// One column of a row being written: its name, its SQL type and the value
// of the record's member as a bound parameter.
struct ColumnValue {
  std::string column;
  std::string sql_type;
  Param value;
};

// The columns of a table, each with its SQL type and the member of the
// record that it holds, in the order of the select list. The select list, the
// reader of a selected row and the values a write binds are all derived
// from it, so that a new column is one more Column call.
template <typename T>
class RowTable {
 public:
  struct Spec {
    std::string name;
    std::string sql_type;
    bool written = true;  // false for a key that the database assigns
    std::function<std::string(std::string_view table)> select;
    std::function<util::Status(const pqxx::field& field, T& record)> read;
    std::function<Param(const T& record)> write;
  };

  // The key the database assigns: read, never written.
  template <typename M>
  RowTable& Key(std::string name, std::string sql_type, M T::*member) {
    return ReadOnly(std::move(name), std::move(sql_type), member);
  }
  // A column that statements of its own set and clear, apart from the rest
  // of the row: read, never written with the record.
  template <typename M>
  RowTable& ReadOnly(std::string name, std::string sql_type, M T::*member) {
    Add(std::move(name), std::move(sql_type), member).written = false;
    return *this;
  }
  template <typename M>
  RowTable& Column(std::string name, std::string sql_type, M T::*member) {
    Add(std::move(name), std::move(sql_type), member);
    return *this;
  }
  // A column for each field that a base shared with other records lists
  // with B::Fields(f(key, member)) (as util::Record::BaseFields reads it):
  // named for its JSON key in snake case, of the SQL type of its member.
  template <typename B>
  RowTable& BaseColumns();

  const std::vector<Spec>& columns() const { return columns_; }
  int size() const { return static_cast<int>(columns_.size()); }

  // Every column, qualified by `table` (a table name or an alias).
  std::string SelectList(std::string_view table) const {
    std::string out;
    for (const auto& c : columns_) out += (out.empty() ? "" : ", ") + c.select(table);
    return out;
  }

  // A row selected with SelectList, from its column `first` on.
  util::Result<T> Read(const pqxx::row& row, int first = 0) const {
    T record{};
    try {
      for (int i = 0; i < size(); ++i) {
        const auto& c = columns_[i];
        if (auto read = c.read(row[first + i], record); !read) return util::FailWrap(c.name, read.error());
      }
    } catch (const std::exception& e) {
      return util::Fail(e.what());
    }
    return record;
  }

  // The written columns with the record's values, in table order.
  std::vector<ColumnValue> Values(const T& record) const {
    std::vector<ColumnValue> out;
    for (const auto& c : columns_) {
      if (c.written) out.push_back({c.name, c.sql_type, c.write(record)});
    }
    return out;
  }

 private:
  template <typename M>
  Spec& Add(std::string name, std::string sql_type, M T::*member);

  std::vector<Spec> columns_;
};

namespace row_internal {

template <typename M>
struct IsList : std::false_type {};
template <typename E>
struct IsList<std::vector<E>> : std::true_type {};

util::Result<util::Json> ParseField(const pqxx::field& field);

// A list of texts from a JSON array; other elements are passed over.
util::Status ReadTexts(const pqxx::field& field, std::vector<std::string>& out);

// The column of a JSON key: "originalTitle" is original_title.
std::string ColumnNameOf(std::string_view key);

// The SQL type of a column that holds a member of type M.
template <typename M>
std::string SqlTypeOf() {
  if constexpr (std::is_same_v<M, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<M, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<M>) {
    return "bigint";
  } else {
    static_assert(IsList<M>::value, "name the SQL type of a column of this member type with Column");
    return "jsonb";
  }
}

}  // namespace row_internal

template <typename T>
template <typename B>
RowTable<T>& RowTable<T>::BaseColumns() {
  static_assert(std::is_base_of_v<B, T>, "a row takes the fields of one of its record's bases");
  B::Fields([this](std::string_view key, auto member) {
    using M = typename util::MemberPointer<decltype(member)>::Member;
    Add(row_internal::ColumnNameOf(key), row_internal::SqlTypeOf<M>(), static_cast<M T::*>(member));
  });
  return *this;
}

template <typename T>
template <typename M>
typename RowTable<T>::Spec& RowTable<T>::Add(std::string name, std::string sql_type, M T::*member) {
  using namespace row_internal;
  Spec c{.name = std::move(name), .sql_type = std::move(sql_type)};
  const std::string& column = c.name;
  c.select = [column](std::string_view table) { return fmt::format("{}.{}", table, column); };
  if constexpr (std::is_same_v<M, util::SysTime> || std::is_same_v<M, std::optional<util::SysTime>>) {
    c.select = [column](std::string_view table) { return EpochMicros(fmt::format("{}.{}", table, column)); };
    c.read = [member](const pqxx::field& f, T& r) -> util::Status {
      if constexpr (std::is_same_v<M, util::SysTime>) {
        r.*member = ReadTime(f).value_or(util::SysTime{});
      } else {
        r.*member = ReadTime(f);
      }
      return util::Ok();
    };
    if constexpr (std::is_same_v<M, util::SysTime>) {
      // A zero time is none: the database gives the default.
      c.write = [member](const T& r) { return r.*member == util::SysTime{} ? Param(nullptr) : Param(r.*member); };
    } else {
      c.write = [member](const T& r) { return Param(r.*member); };
    }
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    c.read = [member](const pqxx::field& f, T& r) { return ReadTexts(f, r.*member); };
    c.write = [member](const T& r) { return Param(util::DumpJson(util::JsonArray(r.*member))); };
  } else if constexpr (IsList<M>::value) {
    // Lists of records are read event by event: a page of items holds
    // hundreds of cast members.
    using E = typename M::value_type;
    c.read = [member](const pqxx::field& f, T& r) -> util::Status {
      if (f.is_null()) return util::Ok();
      return util::ReadJsonRecords(std::string_view(f.c_str(), f.size()), util::RecordOf<E>().flat_fields(), r.*member);
    };
    c.write = [member](const T& r) { return Param(util::DumpJson(util::JsonArray(r.*member))); };
  } else if constexpr (util::DescribedRecord<M>) {
    c.read = [member](const pqxx::field& f, T& r) -> util::Status {
      if (f.is_null()) return util::Ok();
      auto json = ParseField(f);
      if (!json) return util::Fail(json.error());
      util::GetJsonRecordFields(*json, r.*member);
      return util::Ok();
    };
    c.write = [member](const T& r) { return Param(util::DumpJson(util::EncodeRecord(r.*member))); };
  } else {
    static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, bool> || std::is_integral_v<M> ||
                      std::is_floating_point_v<M>,
                  "a column of this member type has no reader");
    // A decimal column is read as the double it is kept in.
    if constexpr (std::is_floating_point_v<M>) {
      c.select = [column](std::string_view table) { return fmt::format("{}.{}::float8", table, column); };
    }
    c.read = [member](const pqxx::field& f, T& r) -> util::Status {
      r.*member = f.as<M>();
      return util::Ok();
    };
    c.write = [member](const T& r) { return Param(r.*member); };
  }
  columns_.push_back(std::move(c));
  return columns_.back();
}

}  // namespace db
