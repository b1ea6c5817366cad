/*
 * Reads the kernel's mount list of this process and turns it into entries. ReadMountTable hands
 * the lines one by one to ParseMountInfoLine, which cuts out the leading fields and sends both
 * paths through Unescape. A line that does not parse is dropped without stopping the read.
 */
#include "medialib/app/mount_table.h"

#include <charconv>
#include <fstream>

namespace medialib::app {
namespace {
namespace mount_table_cc {

// The table writes a space, tab, newline and backslash of a path as "\ooo".
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash and all three must be octal: "\040"
    // gives 32, a space. With "\04x" the parse stops early, so the backslash is copied as it
    // stands.
    if (field[i] == '\\' && field.size() - i > 3) {
      int value = 0;
      auto [end, ec] = std::from_chars(field.data() + i + 1, field.data() + i + 4, value, 8);
      if (ec == std::errc() && end == field.data() + i + 4) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

}  // namespace mount_table_cc
}  // namespace

std::optional<MountEntry> ParseMountInfoLine(std::string_view line) {
  // id parent major:minor root mount-point options ...
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Each of the five fields must be followed by a space, so a line that ends right after the mount
  // point is refused. Whatever follows is not looked at.
  while (fields.size() < 5) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) return std::nullopt;
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  MountEntry entry;
  auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), entry.Id);
  // The id must use up its whole field: "36x" stops at the "x" and is refused. Two spaces in a row
  // give an empty field, which is refused for either path.
  if (ec != std::errc() || end != fields[0].data() + fields[0].size() || fields[3].empty() || fields[4].empty()) {
    return std::nullopt;
  }
  entry.Device = std::string(fields[2]);
  entry.Root = mount_table_cc::Unescape(fields[3]);
  entry.MountPoint = mount_table_cc::Unescape(fields[4]);
  return entry;
}

std::vector<MountEntry> ReadMountTable() {
  std::vector<MountEntry> table;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    if (auto entry = ParseMountInfoLine(line)) table.push_back(std::move(*entry));
  }
  return table;
}

}  // namespace medialib::app
