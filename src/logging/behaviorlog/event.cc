/*
 * Turns an event into the JSON object that Recorder::Record passes to Write through the implicit
 * conversion to util::Json.
 */
#include "logging/behaviorlog/event.h"

#include "util/timefmt.h"

namespace logging::behaviorlog {

void to_json(util::Json& j, const Event& event) {
  j = util::Json::object();
  j["time"] = util::FormatRFC3339(event.Time);
  j["module"] = event.Module;
  if (!event.ActorID.empty()) j["actorId"] = event.ActorID;
  j["source"] = event.Source;
  j["action"] = event.Action;
  j["resource"] = event.Resource;
  if (!event.ResourceID.empty()) j["resourceId"] = event.ResourceID;
  // Zero counts as unset, so a reader of the log cannot tell "none" from "not given".
  if (event.Count != 0) j["count"] = event.Count;
  if (!event.Status.empty()) j["status"] = event.Status;
  if (!event.Attributes.empty()) {
    // Attributes get their own object, so their keys cannot overwrite the event's.
    util::Json attributes = util::Json::object();
    for (const auto& [key, value] : event.Attributes) attributes[key] = value;
    j["attributes"] = std::move(attributes);
  }
}

}  // namespace logging::behaviorlog
