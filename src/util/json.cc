#include "util/json.h"

#include <cmath>

namespace util {
namespace {

bool NeedsNumberFix(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: {
      double d = v.get<double>();
      return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& item : v) {
        if (NeedsNumberFix(item)) return true;
      }
      return false;
    default:
      return false;
  }
}

void FixNumbers(Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) v = static_cast<int64_t>(d);
      return;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (auto& item : v) FixNumbers(item);
      return;
    default:
      return;
  }
}

// True when arrays and objects nest deeper than kMaxJsonDepth outside of
// strings. Decides before the recursive parser runs.
bool TooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string DumpJson(const Json& value) {
  constexpr auto kReplace = Json::error_handler_t::replace;
  if (!NeedsNumberFix(value)) return value.dump(-1, ' ', false, kReplace);
  Json copy = value;
  FixNumbers(copy);
  return copy.dump(-1, ' ', false, kReplace);
}

std::string DumpJsonHTMLEscaped(const Json& value) {
  std::string json = DumpJson(value);
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Result<Json> ParseJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Fail(kErrJsonHoldsNul);
  if (TooDeep(text)) return Fail(kErrJsonTooDeep);
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(std::string(e.what()));
  }
}

}  // namespace util
