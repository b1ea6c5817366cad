#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "util/integral.h"

namespace logging::structfmt {

using Time = std::chrono::system_clock::time_point;

struct Field;
struct MapEntry;

// A value as the struct printer sees it: a scalar, a time point, a record
// (its fields in declaration order), a map (its entries in the order given),
// a list, a reference to another value, or nothing (an absent reference, map
// or list). Records describe themselves by building one.
class Value {
 public:
  enum class Kind { kNil, kBool, kInt, kUint, kFloat, kString, kTime, kRecord, kMap, kList, kRef };

  Value() = default;
  Value(bool b);  // NOLINT
  template <util::NonBoolIntegral T>
  Value(T v) {  // NOLINT
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kInt;
      i_ = v;
    } else {
      kind_ = Kind::kUint;
      u_ = v;
    }
  }
  // Single-precision values print with the digits of their double value.
  Value(float v);        // NOLINT
  Value(double v);       // NOLINT
  Value(std::string s);  // NOLINT
  Value(const char* s);  // NOLINT
  // The default time point stands for "no time".
  Value(Time t);  // NOLINT

  static Value Record(std::vector<Field> fields);
  static Value Map(std::vector<MapEntry> entries);
  static Value List(std::vector<Value> items);
  static Value Ref(Value target);

  Kind kind() const { return kind_; }
  bool b() const { return b_; }
  int64_t i() const { return i_; }
  uint64_t u() const { return u_; }
  double d() const { return d_; }
  const std::string& s() const { return s_; }
  Time t() const { return t_; }
  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<MapEntry>& entries() const { return entries_; }
  // The list's items; a reference's target is its one item.
  const std::vector<Value>& items() const { return items_; }

 private:
  Kind kind_ = Kind::kNil;
  bool b_ = false;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  std::string s_;
  Time t_{};
  std::vector<Field> fields_;
  std::vector<MapEntry> entries_;
  std::vector<Value> items_;
};

// One field of a record: its declared name, its JSON annotation ("name,omitempty";
// empty for none) and its value.
struct Field {
  std::string name;
  Value value;
  std::string json = {};
};

struct MapEntry {
  Value key;
  Value value;
};

// Defined once Field and MapEntry are complete: clang instantiates the
// members' destructors where a constructor is defined.
inline Value::Value(bool b) : kind_(Kind::kBool), b_(b) {}
inline Value::Value(float v) : kind_(Kind::kFloat), d_(v) {}
inline Value::Value(double v) : kind_(Kind::kFloat), d_(v) {}
inline Value::Value(std::string s) : kind_(Kind::kString), s_(std::move(s)) {}
inline Value::Value(const char* s) : kind_(Kind::kString), s_(s) {}
inline Value::Value(Time t) : kind_(Kind::kTime), t_(t) {}

}  // namespace logging::structfmt
