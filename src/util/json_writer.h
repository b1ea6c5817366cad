#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace util {

// Writes compact JSON text straight into a string, with the same bytes as
// DumpJson gives for the same values, without building a tree first.
//
// Strings have their invalid UTF-8 replaced, as DumpJson does; integral
// doubles are written as integers and a non-finite double as null. The
// caller keeps the nesting balanced; every value inside an object follows
// its Key.
class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);

  void String(std::string_view value);
  void Int(int64_t value);
  void Uint(uint64_t value);
  void Double(double value);
  void Bool(bool value);
  // A tree, as DumpJson writes it.
  void Value(const Json& value);
  // The members of an object, in its order, inside the object being written.
  void Members(const Json& object);

  // Key, then the value.
  void Field(std::string_view key, std::string_view value) { Key(key), String(value); }
  void Field(std::string_view key, const char* value) { Key(key), String(value); }
  void Field(std::string_view key, const std::string& value) { Key(key), String(value); }
  void Field(std::string_view key, int64_t value) { Key(key), Int(value); }
  void Field(std::string_view key, uint64_t value) { Key(key), Uint(value); }
  void Field(std::string_view key, int value) { Key(key), Int(value); }
  void Field(std::string_view key, double value) { Key(key), Double(value); }
  void Field(std::string_view key, bool value) { Key(key), Bool(value); }
  // A list of strings, "[]" when empty.
  void Field(std::string_view key, const std::vector<std::string>& values);

 private:
  // Writes at most `room` bytes at the end of the text in one step: `put`
  // gets where to write and returns the end of what it wrote.
  template <typename Put>
  void Append(size_t room, Put put);
  // Writes the comma before a value that is not the first of its container.
  char* Separate(char* at);
  // A bracket that opens or closes a container.
  void Open(char bracket);
  void Close(char bracket);
  template <typename N>
  void Integer(N value);
  // The text quoted and escaped, then the colon after a key.
  void Quoted(std::string_view text, bool key);

  std::string* out_;
  // Whether the next value follows another in its container; the caller
  // keeps the nesting balanced, so one flag is enough.
  bool comma_ = false;
};

}  // namespace util
