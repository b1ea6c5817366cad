/*
 * Builds the compound kinds: each factory moves its argument into the member that belongs to the
 * kind it sets.
 */
#include "logging/structfmt/value.h"

namespace logging::structfmt {

Value Value::Record(std::vector<Field> fields) {
  Value v;
  v.kind_ = Kind::kRecord;
  v.fields_ = std::move(fields);
  return v;
}

Value Value::Map(std::vector<MapEntry> entries) {
  Value v;
  v.kind_ = Kind::kMap;
  v.entries_ = std::move(entries);
  return v;
}

Value Value::List(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

Value Value::Ref(Value target) {
  Value v;
  v.kind_ = Kind::kRef;
  // A class cannot contain a member of its own type, so the target is stored as the single element
  // of items_.
  v.items_.push_back(std::move(target));
  return v;
}

}  // namespace logging::structfmt
