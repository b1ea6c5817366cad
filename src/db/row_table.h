#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <pqxx/row>
#include <span>
#include <stdexcept>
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

// How a written column's value goes into an INSERT and into an UPDATE: each
// a format text of the bound value {0} (cast to the column's type) and of the
// column's name {1}. A text without {0} binds nothing.
struct WriteRule {
  std::string insert = "{0}";
  std::string update = "{0}";

  static bool Binds(std::string_view text) { return text.find("{0}") != std::string_view::npos; }
};
// The row's making: a zero time is the time of the INSERT, and an UPDATE
// without a time keeps the row's.
WriteRule MadeAt();
// The row's last change: a zero time is the time of the INSERT, and every
// UPDATE writes its own time.
WriteRule ChangedAt();
// An empty text is written as `fallback`, a constant of the code.
WriteRule EmptyAs(std::string_view fallback);

// The placeholder of a value appended to `params` ($1, $2 ...).
inline auto BindTo(Params& params) {
  return [&params](Param value) {
    params.push_back(std::move(value));
    return fmt::format("${}", params.size());
  };
}

// The columns of a table, each with its SQL type, the member of the record
// that it holds and the rule by which it is written, in the order of the
// select list. The select list, the reader of a selected row and the INSERT
// and UPDATE of a record are all derived from it, so that a new column is
// one more Column call; a test holds it to the table's columns.
template <typename T>
class RowTable {
 public:
  enum class Role {
    kKey,       // assigned by the database unless the record carries one
    kColumn,    // written with the record
    kReadOnly,  // set and cleared by statements of its own
  };
  struct Spec {
    std::string name;
    std::string sql_type;
    Role role = Role::kColumn;
    WriteRule rule;
    std::function<std::string(std::string_view table)> select;
    std::function<util::Status(const pqxx::field& field, T& record)> read;
    std::function<Param(const T& record)> write;

    bool written() const { return role == Role::kColumn; }
  };
  struct UnheldColumn {
    std::string name;
    std::string sql_type;
  };

  explicit RowTable(std::string table) : table_(std::move(table)) {}

  template <typename M>
  RowTable& Key(std::string name, std::string sql_type, M T::*member) {
    Add(std::move(name), std::move(sql_type), member).role = Role::kKey;
    return *this;
  }
  template <typename M>
  RowTable& ReadOnly(std::string name, std::string sql_type, M T::*member) {
    Add(std::move(name), std::move(sql_type), member).role = Role::kReadOnly;
    return *this;
  }
  template <typename M>
  RowTable& Column(std::string name, std::string sql_type, M T::*member, WriteRule rule = {}) {
    Add(std::move(name), std::move(sql_type), member).rule = std::move(rule);
    return *this;
  }
  // A column for each field that a base shared with other records lists
  // with B::Fields(f(key, member)) (as util::Record::BaseFields reads it):
  // named for its JSON key in snake case, of the SQL type of its member.
  template <typename B>
  RowTable& BaseColumns();
  // A column of the table that the record does not hold: the database
  // derives it, or statements of their own keep it.
  RowTable& Unheld(std::string name, std::string sql_type) {
    unheld_.push_back({std::move(name), std::move(sql_type)});
    return *this;
  }

  // The same table with the named columns alone, in this table's order: the
  // partial rows that a statement reads or writes. Its UPDATE still writes
  // the columns whose rule sets them on every UPDATE.
  RowTable Only(std::initializer_list<std::string_view> names) const {
    return Only(std::span(names.begin(), names.size()));
  }
  // A name that is not one of the columns, or one named twice, throws
  // std::invalid_argument naming it.
  RowTable Only(std::span<const std::string_view> names) const {
    for (auto name = names.begin(); name != names.end(); ++name) {
      if (std::find(names.begin(), name, *name) != name) {
        throw std::invalid_argument(fmt::format("{}: the column \"{}\" is named twice", table_, *name));
      }
      if (std::none_of(columns_.begin(), columns_.end(), [&](const Spec& c) { return c.name == *name; })) {
        throw std::invalid_argument(fmt::format("{} holds no column named \"{}\"", table_, *name));
      }
    }
    RowTable out(table_);
    for (const auto& c : columns_) {
      if (std::find(names.begin(), names.end(), c.name) != names.end()) {
        out.columns_.push_back(c);
      } else if (c.written() && !WriteRule::Binds(c.rule.update)) {
        out.stamps_.push_back(c);
      }
    }
    return out;
  }

  const std::string& table() const { return table_; }
  const std::vector<Spec>& columns() const { return columns_; }
  const std::vector<UnheldColumn>& unheld() const { return unheld_; }
  int size() const { return static_cast<int>(columns_.size()); }

  // Every column, qualified by `table` (a table name or an alias).
  std::string SelectList(std::string_view table) const {
    std::string out;
    for (const auto& c : columns_) out += (out.empty() ? "" : ", ") + c.select(table);
    return out;
  }
  std::string SelectList() const { return SelectList(table_); }

  // A row selected with SelectList, from its column `first` on.
  util::Result<T> Read(const pqxx::row& row, int first = 0) const {
    T record{};
    if (auto read = ReadInto(row, record, first); !read) return util::Fail(read.error());
    return record;
  }
  // Sets the columns of the record that the row holds, as Read does.
  util::Status ReadInto(const pqxx::row& row, T& record, int first = 0) const {
    try {
      for (int i = 0; i < size(); ++i) {
        const auto& c = columns_[i];
        if (auto read = c.read(row[first + i], record); !read) return util::FailWrap(c.name, read.error());
      }
    } catch (const std::exception& e) {
      return util::Fail(e.what());
    }
    return util::Ok();
  }

  // "INSERT INTO <table> (...) VALUES (...), ..." of the key and the written
  // columns of each record; `bind` (a Param to its placeholder) takes the
  // values. A zero key is the database's DEFAULT.
  template <typename Bind>
  std::string InsertSql(std::span<const T> records, Bind&& bind) const {
    std::string columns, rows;
    for (const T& record : records) {
      std::string row;
      for (const auto& c : columns_) {
        if (c.role == Role::kReadOnly) continue;
        if (&record == records.data()) columns += (columns.empty() ? "" : ", ") + c.name;
        std::string value;
        if (c.role == Role::kKey) {
          Param key = c.write(record);
          value = key.text() == Param(0).text() ? "DEFAULT" : Placeholder(c, std::move(key), bind);
        } else {
          value = Written(c, c.rule.insert, record, bind);
        }
        row += (row.empty() ? "" : ", ") + value;
      }
      rows += fmt::format("{}({})", rows.empty() ? "" : ", ", row);
    }
    return fmt::format("INSERT INTO {} ({}) VALUES {}", table_, columns, rows);
  }

  // "UPDATE <table> SET ..." of the written columns of the record; the
  // caller adds the conditions, the key among them.
  template <typename Bind>
  std::string UpdateSql(const T& record, Bind&& bind) const {
    return Update(record, bind, false);
  }
  // UpdateSql of the columns that the record sets, away from their zero
  // value: a record of changes.
  template <typename Bind>
  std::string UpdateSetSql(const T& changes, Bind&& bind) const {
    return Update(changes, bind, true);
  }

 private:
  template <typename M>
  Spec& Add(std::string name, std::string sql_type, M T::*member);

  template <typename Bind>
  std::string Update(const T& record, Bind& bind, bool set_only) const {
    static const T zero{};
    std::string sets;
    for (const auto* list : {&columns_, &stamps_}) {
      for (const auto& c : *list) {
        if (!c.written()) continue;
        if (set_only && WriteRule::Binds(c.rule.update) && c.write(record).text() == c.write(zero).text()) continue;
        sets += fmt::format("{}{} = {}", sets.empty() ? "" : ", ", c.name, Written(c, c.rule.update, record, bind));
      }
    }
    return fmt::format("UPDATE {} SET {}", table_, sets);
  }
  template <typename Bind>
  static std::string Placeholder(const Spec& c, Param value, Bind& bind) {
    return fmt::format("{}::{}", bind(std::move(value)), c.sql_type);
  }
  template <typename Bind>
  static std::string Written(const Spec& c, const std::string& rule, const T& record, Bind& bind) {
    std::string placeholder;
    if (WriteRule::Binds(rule)) placeholder = Placeholder(c, c.write(record), bind);
    return fmt::format(fmt::runtime(rule), placeholder, c.name);
  }

  std::string table_;
  std::vector<Spec> columns_;
  std::vector<Spec> stamps_;  // left out by Only, written by every UPDATE
  std::vector<UnheldColumn> unheld_;
};

// Registers descriptions of rows to be built when the service starts, before
// it serves, so that a fault in one fails the start rather than the first
// statement that needs it, on whatever thread that runs. One sits beside the
// functions that keep descriptions built from others (with Only):
//   const db::CheckedAtStart checked(SortColumns);
class CheckedAtStart {
 public:
  template <typename... Describe>
  explicit CheckedAtStart(Describe... describe) {
    (Register([describe] { describe(); }), ...);
  }

 private:
  static void Register(std::function<void()> describe);
};

// Builds every description registered with CheckedAtStart; the error names
// the table and the column of each that fails.
util::Status CheckDescriptions();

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
