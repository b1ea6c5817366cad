#pragma once

#include <fmt/format.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace logging {

// Makes outside text safe for one log line: invalid UTF-8 becomes U+FFFD and
// every control character (C0, DEL and C1) becomes a visible escape ("\n",
// "\r", "\t", "\x1b", "\u009b"), so a value cannot start a line, forge a
// frame or steer a terminal.
std::string EscapeControls(std::string_view text);

// Text the program laid out itself, every outside value in it escaped when
// it was put in: its line feeds are its own layout, and a log message
// carries it as it stands.
class Escaped {
 public:
  explicit Escaped(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  friend bool operator==(const Escaped& a, std::string_view b) { return a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const Escaped& e) { return out << e.text_; }

 private:
  std::string text_;
};

// An argument of a log format: laid-out text as it stands, other texts
// escaped, anything else unchanged.
template <typename T>
decltype(auto) EscapeArg(const T& arg) {
  if constexpr (std::is_same_v<T, Escaped>) {
    return (arg.text());
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return EscapeControls(std::string_view(arg));
  } else {
    return (arg);
  }
}

}  // namespace logging

template <>
struct fmt::formatter<logging::Escaped> : fmt::formatter<std::string_view> {
  auto format(const logging::Escaped& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};
