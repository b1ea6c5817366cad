#include "util/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/detail/conversions/to_chars.hpp>

namespace util {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kHex[] = "0123456789abcdef";

// The bytes of `s` from `pos` that begin a well-formed UTF-8 sequence:
// the whole sequence when it is complete, else the prefix that could still
// have been completed (at least one byte). `complete` tells which.
size_t SequenceAt(std::string_view s, size_t pos, bool* complete) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *complete = false;
    return 1;
  }
  size_t n = 1;
  for (; n < need && pos + n < s.size(); ++n) {
    auto b = static_cast<unsigned char>(s[pos + n]);
    if (b < lo || b > hi) break;
    lo = 0x80, hi = 0xBF;
  }
  *complete = n == need;
  return n;
}

// The length of the run of bytes from `pos` that a string holds as they
// are (printable ASCII but the quote and the backslash), whole words at a
// time; the run may go on past the last whole word.
size_t PlainWordsAt(std::string_view s, size_t pos) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto zero_byte = [](uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  size_t i = pos;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    uint64_t special =
        (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) | zero_byte(w ^ ('"' * kOnes)) | zero_byte(w ^ ('\\' * kOnes));
    if (special != 0) break;
  }
  return i - pos;
}

template <typename N>
void AppendInteger(std::string& out, N value) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end - buf);
}

bool IntegralDouble(double d) { return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15; }

}  // namespace

void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (filled_.empty()) return;
  if (filled_.back()) out_->push_back(',');
  filled_.back() = true;
}

void JsonWriter::BeginObject() {
  Separate();
  out_->push_back('{');
  filled_.push_back(false);
}

void JsonWriter::EndObject() {
  out_->push_back('}');
  filled_.pop_back();
}

void JsonWriter::BeginArray() {
  Separate();
  out_->push_back('[');
  filled_.push_back(false);
}

void JsonWriter::EndArray() {
  out_->push_back(']');
  filled_.pop_back();
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  Escaped(key);
  out_->push_back(':');
  after_key_ = true;
}

void JsonWriter::String(std::string_view value) {
  Separate();
  Escaped(value);
}

// Control characters are escaped as \u00XX but for the five with short
// forms; a byte that cannot continue well-formed UTF-8 ends the sequence
// before it, which becomes one U+FFFD.
void JsonWriter::Escaped(std::string_view s) {
  std::string& out = *out_;
  out.push_back('"');
  size_t plain = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    i += PlainWordsAt(s, i);
    if (i == s.size()) break;
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      bool complete = false;
      size_t n = SequenceAt(s, i, &complete);
      if (complete) {
        i += n;
        continue;
      }
      out.append(s.data() + plain, i - plain);
      out.append(kReplacement);
      i += n;
      plain = i;
      continue;
    }
    out.append(s.data() + plain, i - plain);
    switch (b) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    plain = ++i;
  }
  out.append(s.data() + plain, s.size() - plain);
  out.push_back('"');
}

void JsonWriter::Int(int64_t value) {
  Separate();
  AppendInteger(*out_, value);
}

void JsonWriter::Uint(uint64_t value) {
  Separate();
  AppendInteger(*out_, value);
}

void JsonWriter::Double(double value) {
  if (IntegralDouble(value)) return Int(static_cast<int64_t>(value));
  Separate();
  if (!std::isfinite(value)) {
    out_->append("null");
    return;
  }
  // The library's own shortest round-trip form, so that the text matches
  // what it dumps.
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
  out_->append(buf, end - buf);
}

void JsonWriter::Bool(bool value) {
  Separate();
  out_->append(value ? "true" : "false");
}

void JsonWriter::Value(const Json& value) {
  Separate();
  out_->append(DumpJson(value));
}

void JsonWriter::Members(const Json& object) {
  for (const auto& [key, value] : object.items()) {
    Key(key);
    Value(value);
  }
}

void JsonWriter::Field(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  BeginArray();
  for (const auto& v : values) String(v);
  EndArray();
}

}  // namespace util
