#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace medialib::scan {

// The entries a library's walks could not read, remembered between passes
// so that each is warned about once while it stays unreadable.
class UnreadableEntries {
 public:
  // Takes this pass's entries; returns those that were readable before.
  std::vector<std::string> Update(const std::vector<std::string>& entries);

 private:
  std::set<std::string> known_;
};

// Whether a home-relative path lies at or below one of the entries.
bool IsUnderAny(std::string_view path, const std::vector<std::string>& entries);

}  // namespace medialib::scan
