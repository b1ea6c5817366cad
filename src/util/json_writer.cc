#include "util/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/detail/conversions/to_chars.hpp>

namespace util {
namespace {
namespace json_writer_cc {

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
// time and not past `end`; the run may go on past the last whole word.
size_t PlainWordsAt(std::string_view s, size_t pos, size_t end) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto zero_byte = [](uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  size_t i = pos;
  for (; i + 8 <= end; i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    uint64_t special =
        (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) | zero_byte(w ^ ('"' * kOnes)) | zero_byte(w ^ ('\\' * kOnes));
    if (special != 0) break;
  }
  return i - pos;
}

// Per byte, whether a string holds it as it is.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\';
  return plain;
}();

bool PlainByte(unsigned char b) { return kPlainBytes[b]; }

// Input bytes escaped in one step of a long string, so that the room taken
// for the worst case stays small.
constexpr size_t kChunk = 4096;
// The most a byte read can write: a control character as \u00XX.
constexpr size_t kWorstPerByte = 6;

// Writes the bytes of `s` from `*pos` escaped at `p` and returns the end of
// what it wrote. It stops at the first unit that begins at or past `end`,
// so a sequence begun before `end` is written whole; `*pos` is left after
// the last byte read. Control characters are escaped as \u00XX but for the
// five with short forms; a byte that cannot continue well-formed UTF-8 ends
// the sequence before it, which becomes one U+FFFD.
char* EscapeInto(char* p, std::string_view s, size_t* pos, size_t end) {
  size_t i = *pos;
  while (i < end) {
    size_t run = PlainWordsAt(s, i, end);
    std::memcpy(p, s.data() + i, run);
    p += run, i += run;
    for (; i < end && PlainByte(static_cast<unsigned char>(s[i])); ++i) *p++ = s[i];
    if (i == end) break;
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      bool complete = false;
      size_t n = SequenceAt(s, i, &complete);
      if (complete) {
        for (size_t k = 0; k < n; ++k) *p++ = s[i + k];
      } else {
        std::memcpy(p, kReplacement.data(), kReplacement.size());
        p += kReplacement.size();
      }
      i += n;
      continue;
    }
    *p++ = '\\';
    switch (b) {
      case '"':
      case '\\':
        *p++ = static_cast<char>(b);
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\t':
        *p++ = 't';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\r':
        *p++ = 'r';
        break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = kHex[b >> 4];
        p[4] = kHex[b & 0xF];
        p += 5;
    }
    ++i;
  }
  *pos = i;
  return p;
}

bool IntegralDouble(double d) { return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15; }

}  // namespace json_writer_cc
}  // namespace

template <typename Put>
void JsonWriter::Append(size_t room, Put put) {
  size_t at = out_->size();
  out_->resize_and_overwrite(at + room, [&](char* data, size_t) { return put(data + at) - data; });
}

char* JsonWriter::Separate(char* at) {
  if (comma_) *at++ = ',';
  comma_ = true;
  return at;
}

void JsonWriter::Open(char bracket) {
  Append(2, [&](char* p) {
    p = Separate(p);
    *p++ = bracket;
    return p;
  });
  comma_ = false;
}

void JsonWriter::Close(char bracket) {
  out_->push_back(bracket);
  comma_ = true;
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
  Quoted(key, true);
  comma_ = false;
}

void JsonWriter::String(std::string_view value) { Quoted(value, false); }

// A short text (every key, most values) is written in one step; a long one
// in steps of kChunk bytes read.
void JsonWriter::Quoted(std::string_view s, bool key) {
  size_t i = 0;
  bool first = true;
  do {
    size_t end = std::min(s.size(), i + json_writer_cc::kChunk);
    // The comma and both quotes, the colon, the worst case of the bytes up
    // to `end` and of a sequence begun just before it.
    Append(4 + json_writer_cc::kWorstPerByte * (end - i + 3), [&](char* p) {
      if (first) {
        p = Separate(p);
        *p++ = '"';
      }
      p = json_writer_cc::EscapeInto(p, s, &i, end);
      if (i == s.size()) {
        *p++ = '"';
        if (key) *p++ = ':';
      }
      return p;
    });
    first = false;
  } while (i < s.size());
}

template <typename N>
void JsonWriter::Integer(N value) {
  Append(1 + 20, [&](char* p) {
    p = Separate(p);
    return std::to_chars(p, p + 20, value).ptr;
  });
}

void JsonWriter::Int(int64_t value) { Integer(value); }
void JsonWriter::Uint(uint64_t value) { Integer(value); }

void JsonWriter::Double(double value) {
  if (json_writer_cc::IntegralDouble(value)) return Int(static_cast<int64_t>(value));
  // The library's own shortest round-trip form, so that the text matches
  // what it dumps; it needs at most 25 bytes.
  Append(1 + 64, [&](char* p) {
    p = Separate(p);
    if (!std::isfinite(value)) {
      std::memcpy(p, "null", 4);
      return p + 4;
    }
    return nlohmann::detail::to_chars(p, p + 64, value);
  });
}

void JsonWriter::Bool(bool value) {
  Append(1 + 5, [&](char* p) {
    p = Separate(p);
    std::string_view text = value ? "true" : "false";
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  });
}

void JsonWriter::Value(const Json& value) {
  Append(1, [&](char* p) { return Separate(p); });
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
