/*
 * Walks a schema and a value side by side and stops at the first mismatch. A level checks the
 * type, then the minimum, then the keys of an object or the elements of an array, and recurses
 * with a longer path so that the error can name the place. Schema keywords that are not read here
 * have no effect.
 */
#include "mcpserver/schema_validate.h"

#include <cmath>
#include <string>

#include "mcpserver/record.h"

namespace mcpserver {
namespace {
namespace schema_validate_cc {

bool HasType(const util::Json& value, const std::string& type) {
  if (type == "integer") {
    // A float without a fraction counts as an integer: 3.0 passes, 3.5 does not.
    return value.is_number_integer() ||
           (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>());
  }
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "null") return value.is_null();
  // An unknown type name matches no value, so a misspelt schema refuses its input instead of
  // letting it through.
  return false;
}

using util::record_internal::JoinKey;
using util::record_internal::Place;

util::Status Validate(const util::Json& schema, const util::Json& value, const std::string& path) {
  if (auto type = schema.find("type"); type != schema.end()) {
    // A single name becomes a list of one, so both forms share the loops below. For
    // ["string","null"] the error reads "want string or null".
    util::Json types = type->is_array() ? *type : util::Json::array({*type});
    bool any = false;
    for (const auto& t : types) any = any || HasType(value, t.get<std::string>());
    if (!any) {
      std::string want;
      for (const auto& t : types) want += (want.empty() ? "" : " or ") + t.get<std::string>();
      return util::Fail(Place(path) + ": want " + want + ", got " + value.type_name());
    }
  }
  // A value that is not a number skips this check: a null that the type list allows has no minimum
  // to meet.
  if (auto minimum = schema.find("minimum"); minimum != schema.end() && value.is_number()) {
    bool below = value.is_number_unsigned()  ? false
                 : value.is_number_integer() ? value.get<int64_t>() < minimum->get<int64_t>()
                                             : value.get<double>() < minimum->get<double>();
    if (below)
      return util::Fail(Place(path) + ": " + util::DumpJson(value) + " is below the minimum " +
                        util::DumpJson(*minimum));
  }
  if (value.is_object()) {
    if (auto required = schema.find("required"); required != schema.end()) {
      // Required asks for presence alone; whether a null is acceptable is left to the property's
      // own schema.
      for (const auto& key : *required) {
        if (!value.contains(key.get<std::string>())) {
          return util::Fail(Place(path) + ": missing required property \"" + key.get<std::string>() + "\"");
        }
      }
    }
    auto properties = schema.find("properties");
    // An absent keyword leaves the object open: unknown keys are then skipped unchecked, while a
    // closed object fails on the first one.
    bool closed = schema.value("additionalProperties", true) == false;
    for (const auto& [key, item] : value.items()) {
      const util::Json* property = nullptr;
      if (properties != schema.end()) {
        if (auto it = properties->find(key); it != properties->end()) property = &*it;
      }
      if (property == nullptr) {
        if (closed) return util::Fail(Place(path) + ": unexpected property \"" + key + "\"");
        continue;
      }
      if (auto ok = Validate(*property, item, JoinKey(path, key)); !ok) return ok;
    }
  }
  if (value.is_array()) {
    if (auto items = schema.find("items"); items != schema.end()) {
      // The index goes into the path, so a fault in the third element of "ids" is reported at
      // "ids[2]".
      for (size_t i = 0; i < value.size(); ++i) {
        if (auto ok = Validate(*items, value[i], path + "[" + std::to_string(i) + "]"); !ok) return ok;
      }
    }
  }
  return util::Ok();
}

}  // namespace schema_validate_cc
}  // namespace

util::Status ValidateAgainstSchema(const util::Json& schema, const util::Json& value) {
  return schema_validate_cc::Validate(schema, value, "");
}

}  // namespace mcpserver
