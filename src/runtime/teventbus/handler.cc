/*
 * Makes type names readable and logs payloads of a type the listener did not expect, giving the
 * payload's type but not its contents.
 */
#include "runtime/teventbus/handler.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace runtime::teventbus {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free; when it fails, the mangled
  // name is returned instead.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void LogPayloadMismatch(const std::string& topic, const std::type_info& expected, const eventbus::Payload& payload) {
  // An empty std::any reports the type void, so it is shown as "<nil>" instead.
  const std::string actual = payload.has_value() ? TypeName(payload.type()) : "<nil>";
  logging::eventlog::Error(logging::GetInstance(), "事件总线载荷类型不匹配",
                           {"主题: " + topic, "期望类型: " + TypeName(expected), "实际类型: " + actual,
                            "载荷: " + (payload.has_value() ? "<" + actual + ">" : std::string("<nil>"))});
}

}  // namespace runtime::teventbus
