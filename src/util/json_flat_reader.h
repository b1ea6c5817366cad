#pragma once

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/error.h"
#include "util/json.h"
#include "util/utf8.h"

namespace util {

// One key of a flat JSON record and the member it reads into. A key that is
// missing or holds another type leaves its member unchanged; numbers read
// into either kind of number member.
template <typename T>
struct JsonField {
  std::string_view key;
  std::variant<std::string T::*, int64_t T::*, double T::*> member;
};

// Sets the members of `out` from the keys of `object`.
template <typename T>
void GetJsonFields(const Json& object, std::span<const JsonField<T>> fields, T& out) {
  for (const auto& f : fields) {
    auto it = object.find(f.key);
    if (it == object.end()) continue;
    if (auto* s = std::get_if<std::string T::*>(&f.member)) {
      if (it->is_string()) out.*(*s) = it->template get<std::string>();
    } else if (auto* i = std::get_if<int64_t T::*>(&f.member)) {
      if (it->is_number())
        out.*(*i) =
            it->is_number_integer() ? it->template get<int64_t>() : static_cast<int64_t>(it->template get<double>());
    } else if (it->is_number()) {
      out.*std::get<double T::*>(f.member) = it->template get<double>();
    }
  }
}

namespace internal {

// Walks a JSON text event by event; only the scalars directly inside the
// objects directly inside the top-level array reach a record.
template <typename T>
class RecordsReader : public nlohmann::json_sax<Json> {
 public:
  RecordsReader(std::span<const JsonField<T>> fields, std::vector<T>& out) : fields_(fields), out_(out) {}

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t v) override { return Number(v, static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Number(static_cast<int64_t>(v), static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Number(static_cast<int64_t>(v), v); }
  bool string(string_t& v) override {
    if (InRecordValue()) {
      if (auto* s = std::get_if<std::string T::*>(&field_->member)) out_.back().*(*s) = std::move(v);
    }
    return Scalar();
  }
  bool binary(binary_t&) override { return Scalar(); }
  bool start_object(std::size_t) override {
    if (!Open()) return false;
    if (depth_ == 2 && top_is_array_) out_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    field_ = nullptr;
    if (depth_ != 2 || !top_is_array_) return true;
    for (const auto& f : fields_) {
      if (f.key == k) field_ = &f;
    }
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override {
    if (!Open()) return false;
    if (depth_ == 1) top_is_array_ = true;
    return true;
  }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  bool InRecordValue() const { return depth_ == 2 && top_is_array_ && field_ != nullptr; }
  bool Scalar() {
    field_ = nullptr;
    return true;
  }
  bool Number(int64_t i, double d) {
    if (InRecordValue()) {
      if (auto* m = std::get_if<int64_t T::*>(&field_->member)) out_.back().*(*m) = i;
      if (auto* m = std::get_if<double T::*>(&field_->member)) out_.back().*(*m) = d;
    }
    return Scalar();
  }
  bool Open() {
    field_ = nullptr;
    if (++depth_ > kMaxJsonDepth) return too_deep_ = true, false;
    return true;
  }
  bool Close() {
    field_ = nullptr;
    --depth_;
    return true;
  }

  std::span<const JsonField<T>> fields_;
  std::vector<T>& out_;
  const JsonField<T>* field_ = nullptr;
  int depth_ = 0;
  bool top_is_array_ = false;
  bool too_deep_ = false;
  std::string error_;
};

// Feeds a JSON text to a SAX handler for the texts stored columns hold,
// faster than the library's lexer: strings without escapes, numbers that
// fit their kind. It stops at anything else, malformed or not, and at the
// first handler call answering false; the caller then reads the text with
// the library's parser, which gives the same events or the error.
template <typename Sax>
class PlainJsonReader {
 public:
  PlainJsonReader(std::string_view text, Sax& sax) : p_(text.data()), end_(text.data() + text.size()), sax_(sax) {}

  // Whether the whole text was read.
  bool Read() {
    if (!Value()) return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // Skips space, then takes `c` when it comes next.
  bool Take(char c) {
    SkipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool Value() {
    SkipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return Object();
      case '[':
        return Array();
      case '"':
        return String(&text_) && sax_.string(text_);
      case 't':
        return Word("true") && sax_.boolean(true);
      case 'f':
        return Word("false") && sax_.boolean(false);
      case 'n':
        return Word("null") && sax_.null();
      default:
        return Number();
    }
  }

  bool Object() {
    ++p_;
    if (!sax_.start_object(kUnknownSize)) return false;
    if (Take('}')) return sax_.end_object();
    do {
      SkipSpace();
      if (!String(&key_) || !sax_.key(key_) || !Take(':') || !Value()) return false;
    } while (Take(','));
    return Take('}') && sax_.end_object();
  }

  bool Array() {
    ++p_;
    if (!sax_.start_array(kUnknownSize)) return false;
    if (Take(']')) return sax_.end_array();
    do {
      if (!Value()) return false;
    } while (Take(','));
    return Take(']') && sax_.end_array();
  }

  // A string of well-formed UTF-8 without escapes or control characters.
  bool String(std::string* out) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* begin = ++p_;
    bool ascii = true;
    for (; p_ != end_ && *p_ != '"'; ++p_) {
      auto b = static_cast<unsigned char>(*p_);
      if (b == '\\' || b < 0x20) return false;
      ascii = ascii && b < 0x80;
    }
    if (p_ == end_) return false;
    std::string_view s(begin, p_ - begin);
    ++p_;
    if (!ascii && !IsValidUtf8(s)) return false;
    out->assign(s);
    return true;
  }

  bool Word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // Digits from p_; whether there was one.
  bool Digits() {
    const char* from = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != from;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as the handler's kind
  // of number: negative integers signed, other integers unsigned, the rest
  // floating.
  bool Number() {
    const char* begin = p_;
    if (*p_ == '-') ++p_;
    if (p_ != end_ && *p_ == '0') {
      ++p_;
    } else if (!Digits()) {
      return false;
    }
    bool floating = false;
    if (p_ != end_ && *p_ == '.') {
      ++p_, floating = true;
      if (!Digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_, floating = true;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!Digits()) return false;
    }
    if (floating) {
      double d = 0;
      if (std::from_chars(begin, p_, d).ec != std::errc()) return false;
      return sax_.number_float(d, text_);
    }
    if (*begin == '-') {
      int64_t i = 0;
      if (std::from_chars(begin, p_, i).ec != std::errc()) return false;
      return sax_.number_integer(i);
    }
    uint64_t u = 0;
    if (std::from_chars(begin, p_, u).ec != std::errc()) return false;
    return sax_.number_unsigned(u);
  }

  const char* p_;
  const char* end_;
  Sax& sax_;
  // Values are handed over to be moved from; keys are only read, so their
  // buffer is kept from one key to the next.
  std::string text_;
  std::string key_;
};

}  // namespace internal

// Appends the objects of a JSON array of flat records to `out`, read by
// `fields` without building a tree; elements that are not objects are
// skipped and a text that is not an array adds nothing. Fails as
// ParseJson does: on malformed text, on a NUL and beyond kMaxJsonDepth.
template <typename T>
Status ReadJsonRecords(std::string_view text, std::span<const JsonField<T>> fields, std::vector<T>& out) {
  if (text.find('\0') != std::string_view::npos) return Fail(kErrJsonHoldsNul);
  size_t before = out.size();
  {
    internal::RecordsReader<T> reader(fields, out);
    if (internal::PlainJsonReader(text, reader).Read()) return Ok();
    out.resize(before);
  }
  internal::RecordsReader<T> reader(fields, out);
  if (Json::sax_parse(text, &reader)) return Ok();
  out.resize(before);
  if (reader.too_deep()) return Fail(kErrJsonTooDeep);
  return Fail(reader.error());
}

}  // namespace util
