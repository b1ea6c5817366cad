#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "util/error.h"
#include "util/json.h"

namespace http {

// Reads the fields of a JSON body, of the query string or of the path into
// variables and keeps the first failure as a short English detail
// ("tmdbLanguage is required"), for ValidationErrorWithError. A required text
// must not be empty; a required list must not be empty. Every text must be
// valid UTF-8 without NUL characters.
class Binder {
 public:
  // The whole body must be one JSON object: no NUL anywhere, nothing but
  // white space after it.
  static Binder JSONBody(const Context& c);
  static Binder Query(const Context& c);
  // The route parameters (":tmdbId"); an empty one counts as absent.
  static Binder Path(const Context& c);

  template <typename T>
  Binder& Required(std::string_view key, T* out) {
    Bind(key, out, true);
    return *this;
  }
  // Leaves `out` unchanged when the field is absent (or JSON null).
  template <typename T>
  Binder& Optional(std::string_view key, T* out) {
    Bind(key, out, false);
    return *this;
  }
  template <typename T>
  Binder& Optional(std::string_view key, std::optional<T>* out) {
    T value{};
    bool was_ok = ok();
    if (Bind(key, &value, false) && was_ok && ok()) *out = std::move(value);
    return *this;
  }
  // Fails unless the text is empty or one of `allowed`.
  Binder& OneOf(std::string_view key, const std::string& value, std::span<const std::string_view> allowed);
  Binder& OneOf(std::string_view key, const std::string& value, std::initializer_list<std::string_view> allowed) {
    return OneOf(key, value, std::span<const std::string_view>(allowed.begin(), allowed.size()));
  }

  bool ok() const { return !error_.has_value(); }
  util::Status Status() const;

 private:
  Binder() = default;
  // True when the field was present.
  bool Bind(std::string_view key, std::string* out, bool required);
  bool Bind(std::string_view key, int64_t* out, bool required);
  bool Bind(std::string_view key, int* out, bool required);
  bool Bind(std::string_view key, uint64_t* out, bool required);
  bool Bind(std::string_view key, bool* out, bool required);
  bool Bind(std::string_view key, std::vector<std::string>* out, bool required);
  bool Bind(std::string_view key, std::vector<uint64_t>* out, bool required);
  void Fail(std::string detail);
  // False, after failing, unless the text is UTF-8 without a NUL.
  bool CheckText(std::string_view key, std::string_view value);
  // A field's value either as JSON or, from the query string, as texts.
  struct Raw {
    const util::Json* json = nullptr;
    std::vector<std::string> texts;
  };
  // The field's value; empty when absent, failing when it is required.
  std::optional<Raw> Lookup(std::string_view key, bool required);

  // Set when the fields come from the query string, or from the path with
  // `path_`; else from `body_`.
  const Context* request_ = nullptr;
  bool path_ = false;
  util::Json body_;
  std::optional<std::string> error_;
};

}  // namespace http
