/*
 * Turns request fields into typed variables and remembers only the first thing that went wrong. A
 * Binder is made for one source: a parsed JSON body, the query string or the path. Each Bind
 * overload asks Lookup for the raw value, which is one JSON value or some texts, and converts it;
 * a value that cannot be converted leaves the variable as it was. Binding goes on after a failure,
 * so a caller can chain all its fields and look at Status once at the end.
 */
#include "http/binding.h"

#include <limits>

#include "util/text.h"
#include "util/utf8.h"

namespace http {
namespace {
namespace binding_cc {

// Reads `json` when it is set, else `text`, which must then not be null. A JSON number written
// with a fraction, such as 1.0, is stored as a float and refused.
std::optional<int64_t> AsInt(const util::Json* json, const std::string* text) {
  if (json) {
    if (!json->is_number_integer()) return std::nullopt;
    // Above the int64_t maximum get<int64_t>() would wrap: 9223372036854775808 would come out as
    // -9223372036854775808.
    if (json->is_number_unsigned() && json->get<uint64_t>() > std::numeric_limits<int64_t>::max()) {
      return std::nullopt;
    }
    return json->get<int64_t>();
  }
  return util::ParseInt64(*text);
}

std::optional<uint64_t> AsUint(const util::Json* json, const std::string* text) {
  if (json) {
    if (json->is_number_unsigned()) return json->get<uint64_t>();
    // A non-negative number may also be stored as signed. The sign is tested first, because -1
    // read as uint64_t would become 18446744073709551615.
    if (json->is_number_integer() && json->get<int64_t>() >= 0) return json->get<uint64_t>();
    return std::nullopt;
  }
  return util::ParseUint64(*text);
}

}  // namespace binding_cc
}  // namespace

Binder Binder::JSONBody(const Context& c) {
  Binder b;
  auto parsed = util::ParseJson(c.Body());
  if (!parsed && parsed.error().Is(util::kErrJsonHoldsNul)) {
    b.Fail("request body must not contain NUL characters");
  } else if (!parsed) {
    b.Fail("invalid JSON body: " + parsed.error().message());
  } else if (!parsed->is_object()) {
    b.Fail("request body must be a JSON object");
  } else {
    // After a failed parse body_ stays a non-object, so Lookup finds no field in it; the "is
    // required" failures that follow are dropped by Fail, and the parse error stands.
    b.body_ = std::move(*parsed);
  }
  return b;
}

Binder Binder::Query(const Context& c) {
  Binder b;
  // Held by address, not copied: the context must outlive the Binder.
  b.request_ = &c;
  return b;
}

Binder Binder::Path(const Context& c) {
  Binder b;
  b.request_ = &c;
  b.path_ = true;
  return b;
}

bool Binder::CheckText(std::string_view key, std::string_view value) {
  // NUL is itself valid UTF-8, so the encoding check below does not stand in for this one.
  if (value.find('\0') != std::string_view::npos) {
    Fail(std::string(key) + " must not contain NUL characters");
    return false;
  }
  if (!util::IsValidUtf8(value)) {
    Fail(std::string(key) + " must be valid UTF-8 text");
    return false;
  }
  return true;
}

void Binder::Fail(std::string detail) {
  // Later failures are dropped, so the order in which fields are bound decides which one is
  // reported.
  if (!error_) error_ = std::move(detail);
}

util::Status Binder::Status() const {
  if (error_) return util::Fail(util::Error(*error_, util::kErrInvalidRequest));
  return util::Ok();
}

// Checks a variable that is already bound. An empty one passes, so an optional field that was
// absent is no failure. The names are gathered while searching and are complete once nothing
// matched: key "sort", value "up" and allowed "asc" and "desc" give "sort must be one of asc
// desc".
Binder& Binder::OneOf(std::string_view key, const std::string& value, std::span<const std::string_view> allowed) {
  if (value.empty()) return *this;
  std::vector<std::string> names;
  for (std::string_view a : allowed) {
    if (a == value) return *this;
    names.emplace_back(a);
  }
  Fail(std::string(key) + " must be one of " + util::Join(names, " "));
  return *this;
}

std::optional<Binder::Raw> Binder::Lookup(std::string_view key, bool required) {
  Raw raw;
  // Tested before request_, because a path binder sets both.
  if (path_) {
    std::string value = request_->Param(std::string(key));
    if (!value.empty()) raw.texts.push_back(std::move(value));
  } else if (request_ != nullptr) {
    // The overloads for single values read the first of these texts; the list overloads take them
    // all.
    raw.texts = request_->QueryValues(std::string(key));
  } else if (body_.is_object()) {
    auto it = body_.find(key);
    // Points into body_, so it holds only while body_ is unchanged.
    if (it != body_.end() && !it->is_null()) raw.json = &*it;
  }
  // Past this check a Raw has either a JSON value or at least one text, which is what lets the
  // Bind overloads call texts.front().
  if (raw.json == nullptr && raw.texts.empty()) {
    if (required) Fail(std::string(key) + " is required");
    return std::nullopt;
  }
  return raw;
}

bool Binder::Bind(std::string_view key, std::string* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  if (raw.json && !raw.json->is_string()) {
    Fail(std::string(key) + " must be a string");
    return true;
  }
  std::string value = raw.json ? raw.json->get<std::string>() : raw.texts.front();
  if (!CheckText(key, value)) return true;
  // A field that is there but empty, such as {"name": ""}, gets past Lookup and fails here with
  // the same detail as an absent one.
  if (required && value.empty()) Fail(std::string(key) + " is required");
  *out = std::move(value);
  return true;
}

bool Binder::Bind(std::string_view key, int64_t* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  // With a JSON value texts is empty, so front() may be called only when json is null.
  std::optional<int64_t> value = binding_cc::AsInt(raw.json, raw.json ? nullptr : &raw.texts.front());
  if (!value) {
    Fail(std::string(key) + " must be an integer");
  } else {
    *out = *value;
  }
  return true;
}

// Binds through the int64_t overload so that the range check sees the whole number: 3000000000
// fits there but not in a 32-bit int, and fails instead of being cut.
bool Binder::Bind(std::string_view key, int* out, bool required) {
  int64_t wide = *out;
  bool was_ok = ok();
  bool present = Bind(key, &wide, required);
  // After an earlier failure ok() cannot tell whether this field was read well, so `out` is left
  // alone.
  if (!present || !was_ok || !ok()) return present;
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    Fail(std::string(key) + " is out of range");
  } else {
    *out = static_cast<int>(wide);
  }
  return true;
}

bool Binder::Bind(std::string_view key, uint64_t* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  std::optional<uint64_t> value = binding_cc::AsUint(raw.json, raw.json ? nullptr : &raw.texts.front());
  if (!value) {
    Fail(std::string(key) + " must be a non-negative integer");
  } else {
    *out = *value;
  }
  return true;
}

bool Binder::Bind(std::string_view key, bool* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  if (raw.json) {
    // Stricter than the texts below: a JSON 1 or "true" is refused, while the query texts "1" and
    // "true" are taken.
    if (!raw.json->is_boolean()) {
      Fail(std::string(key) + " must be a boolean");
    } else {
      *out = raw.json->get<bool>();
    }
    return true;
  }
  const std::string& text = raw.texts.front();
  if (text == "true" || text == "1") {
    *out = true;
  } else if (text == "false" || text == "0") {
    *out = false;
  } else {
    Fail(std::string(key) + " must be a boolean");
  }
  return true;
}

bool Binder::Bind(std::string_view key, std::vector<std::string>* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  // Collected aside, so a bad item halfway leaves `out` untouched.
  std::vector<std::string> values;
  if (raw.json) {
    if (!raw.json->is_array()) {
      Fail(std::string(key) + " must be a list of strings");
      return true;
    }
    for (const util::Json& item : *raw.json) {
      if (!item.is_string()) {
        Fail(std::string(key) + " must be a list of strings");
        return true;
      }
      values.push_back(item.get<std::string>());
    }
  } else {
    values = raw.texts;
  }
  for (const std::string& value : values) {
    if (!CheckText(key, value)) return true;
  }
  // Only a JSON [] arrives here empty, since Lookup takes a lack of texts as absence. For an
  // optional field [] is a value, and it empties `out`.
  if (required && values.empty()) Fail(std::string(key) + " is required");
  *out = std::move(values);
  return true;
}

bool Binder::Bind(std::string_view key, std::vector<uint64_t>* out, bool required) {
  std::optional<Raw> found = Lookup(key, required);
  if (!found) return false;
  const Raw& raw = *found;
  std::vector<uint64_t> values;
  // One detail for all three cases: not a list, a bad item in it, or a bad text.
  std::string failure = std::string(key) + " must be a list of non-negative integers";
  if (raw.json) {
    if (!raw.json->is_array()) {
      Fail(failure);
      return true;
    }
    for (const util::Json& item : *raw.json) {
      std::optional<uint64_t> value = binding_cc::AsUint(&item, nullptr);
      if (!value) {
        Fail(failure);
        return true;
      }
      values.push_back(*value);
    }
  } else {
    for (const std::string& text : raw.texts) {
      std::optional<uint64_t> value = util::ParseUint64(text);
      if (!value) {
        Fail(failure);
        return true;
      }
      values.push_back(*value);
    }
  }
  if (required && values.empty()) Fail(std::string(key) + " is required");
  *out = std::move(values);
  return true;
}

}  // namespace http
