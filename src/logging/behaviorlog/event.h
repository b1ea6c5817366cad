#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "util/json.h"

namespace logging::behaviorlog {

// One notable action done for a user, kept as one line of behavior.jsonl.
struct Event {
  std::chrono::system_clock::time_point Time = {};  // the default value means "now"
  std::string Module = {};
  std::string ActorID = {};
  std::string Source = {};
  std::string Action = {};
  std::string Resource = {};
  std::string ResourceID = {};
  int64_t Count = 0;
  std::string Status = {};
  std::map<std::string, util::Json> Attributes = {};
};

// Keys time, module, (actorId), source, action, resource, (resourceId),
// (count), (status), (attributes); the bracketed ones only when set.
void to_json(util::Json& j, const Event& event);

}  // namespace logging::behaviorlog
