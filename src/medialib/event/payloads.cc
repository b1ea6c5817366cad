/*
 * Turns the library event payloads into JSON objects.
 */
#include "medialib/event/payloads.h"

namespace medialib::event {

void to_json(util::Json& j, const MediaLibraryChangePayload& payload) {
  j = util::Json{{"type", payload.Type}, {"data", util::JsonArray(payload.Data)}};
}

void to_json(util::Json& j, const MediaLibraryStatusChangePayload& payload) {
  j = util::Json{{"libraryId", payload.LibraryID}, {"status", payload.Status}};
  // The nested library takes the record's own JSON form, so its scan setting is missing here too.
  if (payload.Library) j["library"] = *payload.Library;
}

void to_json(util::Json& j, const MediaLibraryScanControlPayload& payload) {
  // An id of 0 is written as it is and keeps its meaning of all runners.
  j = util::Json{{"libraryId", payload.LibraryID}, {"type", payload.Type}};
}

}  // namespace medialib::event
