#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/json.h"
#include "util/json_flat_reader.h"
#include "util/json_writer.h"
#include "util/timefmt.h"

namespace util {

// Names a type in a function argument, so that descriptions can be looked
// up by argument-dependent lookup without a value of the type.
template <typename T>
struct TypeTag {};

template <typename T>
class Record;

// The member type of a pointer to a data member.
template <typename P>
struct MemberPointer;
template <typename M, typename C>
struct MemberPointer<M C::*> {
  using Member = M;
};

// An integer that is read saturated to the int64 range instead of refused
// beyond it, for numbers that are clamped anyway (paging): a client may
// well write 2^63 - 1 as the nearest double.
struct SaturatedInt {
  int64_t value = 0;
};

// The JSON Schema of a type: booleans, integers (unsigned ones with a
// minimum of 0), numbers, texts and time points (RFC 3339 strings), lists (which
// also admit null), optional values (which admit null) and described
// records (objects that allow no other property).
template <typename T>
util::Json SchemaOf();
// A value as JSON. A record with a to_json of its own is written by it, so
// that its JSON is the same everywhere; other described records by their
// description. The tree of a described record, util::Json(record), is the
// same: it is built from the description, never parsed from text.
template <typename T>
util::Json Encode(const T& value);
// A value written as JSON text: a record with a WriteJson of its own by it,
// other described records by their description, as Encode would give.
template <typename T>
void WriteJsonValue(JsonWriter& w, const T& value);
// A described record by its description alone, as text and as a tree,
// whatever hooks of its own it has.
template <typename T>
void WriteJsonRecord(JsonWriter& w, const T& record);
template <typename T>
util::Json EncodeRecord(const T& record);
// The description of a record type, made once.
template <typename T>
const Record<T>& RecordOf();
// Reads a value that has passed its schema; `path` names it in errors.
template <typename T>
util::Result<T> Decode(const util::Json& json, const std::string& path = "");

// A record type describes its JSON fields by a function
// DescribeRecord(TypeTag<T>) returning a Record<T>, found by
// argument-dependent lookup in the record's own namespace.
template <typename T>
concept DescribedRecord = requires(TypeTag<T> tag) {
  { DescribeRecord(tag) } -> std::same_as<Record<T>>;
};

// The JSON fields of a record type, in JSON order: each with its key, its
// schema description and whether it is left out when empty; an embedded
// record puts its own fields at this level. The record's JSON text, its
// tree, its reading and its schema are all derived from it.
template <typename T>
class Record {
 public:
  // What one entry adds to an object schema and how it reads and writes
  // its part of a JSON object.
  struct Entry {
    std::function<void(util::Json& properties, util::Json& required)> schema;
    std::function<void(const T& record, util::Json& object)> encode;
    std::function<void(const T& record, JsonWriter& w)> write;
    std::function<util::Status(const util::Json& object, const std::string& path, T& record)> decode;
  };

  // A field every JSON object carries (required by the schema).
  template <typename M>
  Record& Field(std::string key, M T::*member, std::string description = {}) {
    return AddField(std::move(key), member, std::move(description), WhenEmpty::kWrite);
  }
  // A field left out of the JSON when its value is empty (Go's omitempty):
  // false, zero, an empty text or list, an absent optional value.
  template <typename M>
  Record& OmitEmpty(std::string key, M T::*member, std::string description = {}) {
    return AddField(std::move(key), member, std::move(description), WhenEmpty::kOmit);
  }
  // A field every JSON object carries, null when its value is empty.
  template <typename M>
  Record& NullWhenEmpty(std::string key, M T::*member, std::string description = {}) {
    return AddField(std::move(key), member, std::move(description), WhenEmpty::kNull);
  }
  // A key with the same value in every JSON object, read as it is.
  Record& Constant(std::string key, util::Json value);
  template <DescribedRecord M>
  Record& Embed(M T::*member);
  // The fields of a described base record, at this level.
  template <DescribedRecord B>
  Record& EmbedBase();
  // The fields that a base shared by several records lists with
  // B::Fields(f(key, member)), at this level, as Field and OmitEmpty add them:
  // each record that takes them chooses its own rule for empty values.
  template <typename B>
  Record& BaseFields() {
    return AddBaseFields<B>(WhenEmpty::kWrite);
  }
  template <typename B>
  Record& BaseFieldsOmitEmpty() {
    return AddBaseFields<B>(WhenEmpty::kOmit);
  }

  const std::vector<Entry>& entries() const { return entries_; }
  // The fields of text and number members, for the lenient readers of
  // stored lists (GetJsonFields, ReadJsonRecords).
  std::span<const JsonField<T>> flat_fields() const { return flat_fields_; }

 private:
  // What a field whose value is empty puts in the JSON.
  enum class WhenEmpty { kWrite, kOmit, kNull };

  template <typename M>
  Record& AddField(std::string key, M T::*member, std::string description, WhenEmpty when_empty);
  template <typename B>
  Record& AddBaseFields(WhenEmpty when_empty);

  std::vector<Entry> entries_;
  // Keys of the flat fields, shared by the copies of a description: the
  // deque keeps them in place as fields are added.
  std::shared_ptr<std::deque<std::string>> flat_keys_ = std::make_shared<std::deque<std::string>>();
  std::vector<JsonField<T>> flat_fields_;
};

namespace record_internal {

// Names a place in a value for errors: "value" for the whole of it, else
// the quoted path ("bindings[0].mediaId").
inline std::string Place(const std::string& path) { return path.empty() ? "value" : "\"" + path + "\""; }
inline std::string JoinKey(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
concept HasOwnToJson = requires(util::Json& j, const T& value) {
  to_json(j, value);
};
template <typename T>
concept HasOwnWriteJson = requires(JsonWriter& w, const T& value) {
  WriteJson(w, value);
};

// The kinds of value that the JSON text, the tree, the schema and the
// reader know: the one list the four tell types apart by.
enum class Kind {
  kRecord,   // a described record
  kOwnTree,  // another type with a to_json of its own
  kBool,
  kSaturated,
  kUnsigned,
  kSigned,
  kFloat,
  kTime,  // an RFC 3339 string
  kText,
  kList,      // which also admits null
  kOptional,  // null when absent
  kShared,    // null when absent
  kUnknown,
};

template <typename T>
constexpr Kind KindOf() {
  if constexpr (DescribedRecord<T>)
    return Kind::kRecord;
  else if constexpr (HasOwnToJson<T>)
    return Kind::kOwnTree;
  else if constexpr (std::is_same_v<T, bool>)
    return Kind::kBool;
  else if constexpr (std::is_same_v<T, SaturatedInt>)
    return Kind::kSaturated;
  else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
    return Kind::kUnsigned;
  else if constexpr (std::is_integral_v<T>)
    return Kind::kSigned;
  else if constexpr (std::is_floating_point_v<T>)
    return Kind::kFloat;
  else if constexpr (std::is_same_v<T, util::SysTime>)
    return Kind::kTime;
  else if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return Kind::kText;
  else if constexpr (IsVector<T>::value)
    return Kind::kList;
  else if constexpr (IsOptional<T>::value)
    return Kind::kOptional;
  else if constexpr (IsSharedPtr<T>::value)
    return Kind::kShared;
  else
    return Kind::kUnknown;
}

// The description of a record type, made once.
template <DescribedRecord T>
const Record<T>& DescriptionOf() {
  static const Record<T> record = DescribeRecord(TypeTag<T>{});
  return record;
}

template <typename T>
bool IsEmpty(const T& value) {
  if constexpr (std::is_arithmetic_v<T>) {
    return value == T{};
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    return value.empty();
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return !value;
  } else {
    return false;
  }
}

// Adds "null" to the types a schema admits.
inline util::Json Nullable(util::Json schema) {
  schema["type"] = util::Json::array({"null", schema["type"]});
  return schema;
}

// The members of a described record, inside the object being written.
template <typename T>
void WriteJsonMembers(JsonWriter& w, const T& record) {
  for (const auto& entry : DescriptionOf<T>().entries()) entry.write(record, w);
}

template <typename T>
util::Json RecordSchema() {
  util::Json properties = util::Json::object();
  util::Json required = util::Json::array();
  for (const auto& entry : DescriptionOf<T>().entries()) entry.schema(properties, required);
  util::Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  schema["additionalProperties"] = false;
  return schema;
}

inline SaturatedInt DecodeSaturated(const util::Json& json) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (json.is_number_unsigned()) return {static_cast<int64_t>(std::min<uint64_t>(json.get<uint64_t>(), kMax))};
  if (json.is_number_integer()) return {json.get<int64_t>()};
  // Both bounds are exact doubles: -2^63 and 2^63.
  double v = json.get<double>();
  if (v >= 9223372036854775808.0) return {kMax};
  if (v <= -9223372036854775808.0) return {std::numeric_limits<int64_t>::min()};
  return {static_cast<int64_t>(v)};
}

template <typename T>
util::Result<T> DecodeInteger(const util::Json& json, const std::string& path) {
  auto fail = [&] { return util::Fail(Place(path) + ": " + util::DumpJson(json) + " is out of range"); };
  if (json.is_number_unsigned()) {
    auto v = json.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return fail();
    return static_cast<T>(v);
  }
  if (json.is_number_integer()) {
    auto v = json.get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
      return fail();
    }
    return static_cast<T>(v);
  }
  if (json.is_number_float()) {
    // The bounds are exact doubles: the lowest value and one past the highest.
    double v = json.get<double>();
    double lowest = static_cast<double>(std::numeric_limits<T>::min());
    double past_highest = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (std::trunc(v) != v || v < lowest || v >= past_highest) return fail();
    return static_cast<T>(v);
  }
  return fail();
}

}  // namespace record_internal

template <typename T>
util::Json SchemaOf() {
  using namespace record_internal;
  constexpr Kind kind = KindOf<T>();
  if constexpr (kind == Kind::kBool) {
    return {{"type", "boolean"}};
  } else if constexpr (kind == Kind::kUnsigned) {
    return {{"type", "integer"}, {"minimum", 0}};
  } else if constexpr (kind == Kind::kSigned || kind == Kind::kSaturated) {
    return {{"type", "integer"}};
  } else if constexpr (kind == Kind::kFloat) {
    return {{"type", "number"}};
  } else if constexpr (kind == Kind::kText || kind == Kind::kTime) {
    return {{"type", "string"}};
  } else if constexpr (kind == Kind::kList) {
    return {{"type", {"null", "array"}}, {"items", SchemaOf<typename T::value_type>()}};
  } else if constexpr (kind == Kind::kOptional) {
    return Nullable(SchemaOf<typename T::value_type>());
  } else if constexpr (kind == Kind::kShared) {
    return Nullable(SchemaOf<typename T::element_type>());
  } else {
    static_assert(kind == Kind::kRecord, "no schema for this type: describe it with DescribeRecord");
    return RecordSchema<T>();
  }
}

template <typename T>
util::Json Encode(const T& value) {
  using namespace record_internal;
  constexpr Kind kind = KindOf<T>();
  if constexpr (HasOwnToJson<T>) {
    util::Json j;
    to_json(j, value);
    return j;
  } else if constexpr (kind == Kind::kRecord) {
    return EncodeRecord(value);
  } else if constexpr (kind == Kind::kList) {
    util::Json array = util::Json::array();
    for (const auto& item : value) array.push_back(Encode(item));
    return array;
  } else if constexpr (kind == Kind::kOptional || kind == Kind::kShared) {
    return value ? Encode(*value) : util::Json();
  } else if constexpr (kind == Kind::kSaturated) {
    return util::Json(value.value);
  } else if constexpr (kind == Kind::kTime) {
    return util::FormatRFC3339(value);
  } else {
    static_assert(kind != Kind::kUnknown, "no JSON form for this type: give it a to_json or describe it");
    return util::Json(value);
  }
}

template <typename T>
void WriteJsonValue(JsonWriter& w, const T& value) {
  using namespace record_internal;
  constexpr Kind kind = KindOf<T>();
  if constexpr (HasOwnWriteJson<T>) {
    WriteJson(w, value);
  } else if constexpr (kind == Kind::kRecord) {
    WriteJsonRecord(w, value);
  } else if constexpr (kind == Kind::kOwnTree) {
    w.Value(Encode(value));
  } else if constexpr (kind == Kind::kList) {
    w.BeginArray();
    for (const auto& item : value) WriteJsonValue(w, item);
    w.EndArray();
  } else if constexpr (kind == Kind::kOptional || kind == Kind::kShared) {
    if (value) {
      WriteJsonValue(w, *value);
    } else {
      w.Value(util::Json());
    }
  } else if constexpr (kind == Kind::kSaturated) {
    w.Int(value.value);
  } else if constexpr (kind == Kind::kTime) {
    w.String(util::FormatRFC3339(value));
  } else if constexpr (kind == Kind::kBool) {
    w.Bool(value);
  } else if constexpr (kind == Kind::kUnsigned) {
    w.Uint(value);
  } else if constexpr (kind == Kind::kSigned) {
    w.Int(value);
  } else if constexpr (kind == Kind::kFloat) {
    w.Double(value);
  } else {
    static_assert(kind == Kind::kText, "no JSON form for this type: give it a WriteJson or describe it");
    w.String(value);
  }
}

template <typename T>
const Record<T>& RecordOf() {
  return record_internal::DescriptionOf<T>();
}

template <typename T>
void WriteJsonRecord(JsonWriter& w, const T& record) {
  w.BeginObject();
  record_internal::WriteJsonMembers(w, record);
  w.EndObject();
}

template <typename T>
util::Json EncodeRecord(const T& record) {
  util::Json object = util::Json::object();
  for (const auto& entry : record_internal::DescriptionOf<T>().entries()) entry.encode(record, object);
  return object;
}

// Sets the text and number members of a described record from the keys of
// `object`, as GetJsonFields does: for stored lists, where a key of another
// type leaves its member as it is.
template <typename T>
void GetJsonRecordFields(const Json& object, T& out) {
  GetJsonFields(object, RecordOf<T>().flat_fields(), out);
}

template <typename T>
util::Result<T> Decode(const util::Json& json, const std::string& path) {
  using namespace record_internal;
  constexpr Kind kind = KindOf<T>();
  auto wrong = [&](const char* want) {
    return util::Fail(Place(path) + ": want " + want + ", got " + json.type_name());
  };
  if constexpr (kind == Kind::kBool) {
    if (!json.is_boolean()) return wrong("boolean");
    return json.get<bool>();
  } else if constexpr (kind == Kind::kSaturated) {
    if (!json.is_number()) return wrong("integer");
    return DecodeSaturated(json);
  } else if constexpr (kind == Kind::kSigned || kind == Kind::kUnsigned) {
    if (!json.is_number()) return wrong("integer");
    return DecodeInteger<T>(json, path);
  } else if constexpr (kind == Kind::kFloat) {
    if (!json.is_number()) return wrong("number");
    return json.get<T>();
  } else if constexpr (kind == Kind::kText && std::is_same_v<T, std::string>) {
    if (!json.is_string()) return wrong("string");
    return json.get<std::string>();
  } else if constexpr (kind == Kind::kTime) {
    std::optional<util::SysTime> time = json.is_string() ? util::ParseRFC3339(json.get<std::string>()) : std::nullopt;
    if (!time) return wrong("an RFC 3339 time");
    return *time;
  } else if constexpr (kind == Kind::kList) {
    T list;
    if (json.is_null()) return list;
    if (!json.is_array()) return wrong("array");
    for (size_t i = 0; i < json.size(); ++i) {
      auto item = Decode<typename T::value_type>(json[i], path + "[" + std::to_string(i) + "]");
      if (!item) return util::Fail(item.error());
      list.push_back(std::move(*item));
    }
    return list;
  } else if constexpr (kind == Kind::kOptional) {
    if (json.is_null()) return T{};
    auto inner = Decode<typename T::value_type>(json, path);
    if (!inner) return util::Fail(inner.error());
    return T{std::move(*inner)};
  } else if constexpr (kind == Kind::kShared) {
    if (json.is_null()) return T{};
    auto inner = Decode<typename T::element_type>(json, path);
    if (!inner) return util::Fail(inner.error());
    return std::make_shared<typename T::element_type>(std::move(*inner));
  } else {
    static_assert(kind == Kind::kRecord, "cannot read this type: describe it with DescribeRecord");
    if (!json.is_object()) return wrong("object");
    T record{};
    for (const auto& entry : DescriptionOf<T>().entries()) {
      if (auto ok = entry.decode(json, path, record); !ok) return util::Fail(ok.error());
    }
    return record;
  }
}

template <typename T>
template <typename M>
Record<T>& Record<T>::AddField(std::string key, M T::*member, std::string description, WhenEmpty when_empty) {
  Entry entry;
  entry.schema = [key, description, when_empty](util::Json& properties, util::Json& required) {
    util::Json schema = SchemaOf<M>();
    if (!description.empty()) schema["description"] = description;
    properties[key] = std::move(schema);
    if (when_empty != WhenEmpty::kOmit) required.push_back(key);
  };
  entry.encode = [key, member, when_empty](const T& record, util::Json& object) {
    const M& value = record.*member;
    bool empty = when_empty != WhenEmpty::kWrite && record_internal::IsEmpty(value);
    if (empty && when_empty == WhenEmpty::kOmit) return;
    object[key] = empty ? util::Json() : Encode(value);
  };
  entry.write = [key, member, when_empty](const T& record, JsonWriter& w) {
    const M& value = record.*member;
    bool empty = when_empty != WhenEmpty::kWrite && record_internal::IsEmpty(value);
    if (empty && when_empty == WhenEmpty::kOmit) return;
    w.Key(key);
    if (empty) {
      w.Value(util::Json());
    } else {
      WriteJsonValue(w, value);
    }
  };
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, int64_t> || std::is_same_v<M, double>) {
    flat_fields_.push_back({flat_keys_->emplace_back(key), member});
  }
  entry.decode = [key, member](const util::Json& object, const std::string& path, T& record) -> util::Status {
    auto it = object.find(key);
    if (it == object.end()) return util::Ok();
    auto value = Decode<M>(*it, record_internal::JoinKey(path, key));
    if (!value) return util::Fail(value.error());
    record.*member = std::move(*value);
    return util::Ok();
  };
  entries_.push_back(std::move(entry));
  return *this;
}

template <typename T>
template <typename B>
Record<T>& Record<T>::AddBaseFields(WhenEmpty when_empty) {
  static_assert(std::is_base_of_v<B, T>, "a record takes the fields of one of its own bases");
  B::Fields([this, when_empty](std::string key, auto member) {
    using M = typename MemberPointer<decltype(member)>::Member;
    AddField(std::move(key), static_cast<M T::*>(member), {}, when_empty);
  });
  return *this;
}

template <typename T>
Record<T>& Record<T>::Constant(std::string key, util::Json value) {
  Entry entry;
  entry.schema = [key, value](util::Json& properties, util::Json& required) {
    properties[key] = {{"const", value}};
    required.push_back(key);
  };
  entry.encode = [key, value](const T&, util::Json& object) { object[key] = value; };
  entry.write = [key, value](const T&, JsonWriter& w) {
    w.Key(key);
    w.Value(value);
  };
  entry.decode = [](const util::Json&, const std::string&, T&) { return util::Ok(); };
  entries_.push_back(std::move(entry));
  return *this;
}

template <typename T>
template <DescribedRecord M>
Record<T>& Record<T>::Embed(M T::*member) {
  Entry entry;
  entry.schema = [](util::Json& properties, util::Json& required) {
    for (const auto& inner : record_internal::DescriptionOf<M>().entries()) inner.schema(properties, required);
  };
  entry.encode = [member](const T& record, util::Json& object) {
    util::Json inner = Encode(record.*member);
    for (auto& [key, value] : inner.items()) object[key] = std::move(value);
  };
  entry.write = [member](const T& record, JsonWriter& w) { record_internal::WriteJsonMembers(w, record.*member); };
  entry.decode = [member](const util::Json& object, const std::string& path, T& record) -> util::Status {
    auto value = Decode<M>(object, path);
    if (!value) return util::Fail(value.error());
    record.*member = std::move(*value);
    return util::Ok();
  };
  entries_.push_back(std::move(entry));
  return *this;
}

template <typename T>
template <DescribedRecord B>
Record<T>& Record<T>::EmbedBase() {
  static_assert(std::is_base_of_v<B, T>, "a record embeds the fields of one of its own bases");
  Entry entry;
  entry.schema = [](util::Json& properties, util::Json& required) {
    for (const auto& inner : record_internal::DescriptionOf<B>().entries()) inner.schema(properties, required);
  };
  entry.encode = [](const T& record, util::Json& object) {
    for (const auto& inner : record_internal::DescriptionOf<B>().entries()) inner.encode(record, object);
  };
  entry.write = [](const T& record, JsonWriter& w) { record_internal::WriteJsonMembers<B>(w, record); };
  entry.decode = [](const util::Json& object, const std::string& path, T& record) -> util::Status {
    for (const auto& inner : record_internal::DescriptionOf<B>().entries()) {
      if (auto ok = inner.decode(object, path, record); !ok) return ok;
    }
    return util::Ok();
  };
  entries_.push_back(std::move(entry));
  return *this;
}

// A value written as JSON text; `reserve` is a guess of its size.
template <typename T>
std::string WriteJsonText(const T& value, size_t reserve = 0) {
  std::string text;
  text.reserve(reserve);
  JsonWriter writer(&text);
  WriteJsonValue(writer, value);
  return text;
}

// The values of a list as one JSON array, "[]" when empty.
template <typename List>
void WriteJsonArray(JsonWriter& w, const List& items) {
  w.BeginArray();
  for (const auto& item : items) WriteJsonValue(w, item);
  w.EndArray();
}

}  // namespace util

// The tree of a described record without a to_json of its own comes from
// its description, and reading a tree into one is as lenient as reading a
// stored list (GetJsonRecordFields).
template <typename T>
requires util::DescribedRecord<T> &&(!util::record_internal::HasOwnToJson<T>)struct nlohmann::adl_serializer<T, void> {
  static void to_json(util::Json& j, const T& record) { j = util::EncodeRecord(record); }
  static void from_json(const util::Json& j, T& record) { util::GetJsonRecordFields(j, record); }
};
