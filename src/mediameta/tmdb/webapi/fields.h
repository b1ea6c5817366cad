#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "util/json.h"

namespace mediameta::tmdb::webapi {

// The JSON form of a response record: each record lists its fields once, as
// `template <typename Self, typename F> static void Fields(Self& s, F&& f)`
// calling f(key, member) for every member. Reading treats null and absent
// keys as the member's zero value and ignores unknown keys; writing puts
// every member under TMDB's own key (an empty optional is left out).

struct FieldProbe {
  template <typename V>
  void operator()(const char*, V&) const {}
};

template <typename T>
concept Record = requires(T& t) {
  T::Fields(t, FieldProbe{});
};

template <typename V>
struct IsOptional : std::false_type {};
template <typename V>
struct IsOptional<std::optional<V>> : std::true_type {};

// An integer from any JSON number, a fraction cut off; a number beyond
// int64_t is an error instead of an undefined conversion.
inline int64_t ReadInteger(const util::Json& j) {
  if (!j.is_number_float()) return j.get<int64_t>();
  double d = j.get<double>();
  if (!(d >= -0x1p63 && d < 0x1p63)) throw std::out_of_range("number out of the range of an integer");
  return static_cast<int64_t>(d);
}

template <typename V>
V ReadMember(const util::Json& j) {
  if constexpr (std::is_same_v<V, int64_t>) {
    return ReadInteger(j);
  } else if constexpr (std::is_same_v<V, std::vector<int64_t>>) {
    if (!j.is_array()) return j.get<V>();
    V out;
    for (const util::Json& item : j) out.push_back(ReadInteger(item));
    return out;
  } else {
    return j.get<V>();
  }
}

template <Record T>
void to_json(util::Json& j, const T& record) {
  j = util::Json::object();
  T::Fields(record, [&j](const char* key, const auto& member) {
    using V = std::remove_cvref_t<decltype(member)>;
    if constexpr (IsOptional<V>::value) {
      if (member) j[key] = *member;
    } else {
      j[key] = member;
    }
  });
}

template <Record T>
void from_json(const util::Json& j, T& record) {
  record = T{};
  if (j.is_null()) return;
  if (!j.is_object()) throw std::invalid_argument(std::string("expected an object, got ") + j.type_name());
  T::Fields(record, [&j](const char* key, auto& member) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    using V = std::remove_cvref_t<decltype(member)>;
    if constexpr (IsOptional<V>::value) {
      member = ReadMember<typename V::value_type>(*it);
    } else {
      member = ReadMember<V>(*it);
    }
  });
}

}  // namespace mediameta::tmdb::webapi
