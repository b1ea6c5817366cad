#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/domain/media_library.h"
#include "util/json.h"

namespace medialib::event {

// Topics of the library side, scoped to one user's library service key.
inline constexpr std::string_view kLibraryChangeTopic = "MediaLibrary.Change";
inline constexpr std::string_view kStatusChangeTopic = "MediaLibrary.StatusChange";
inline constexpr std::string_view kScanControlTopic = "MediaLibrary.ScanControl";

using MediaLibraryChangeType = std::string;
inline constexpr std::string_view kLibraryChangeAdd = "add";
inline constexpr std::string_view kLibraryChangeUpdate = "update";
inline constexpr std::string_view kLibraryChangeDelete = "delete";

// Libraries that were created, updated or deleted.
struct MediaLibraryChangePayload {
  MediaLibraryChangeType Type;
  std::vector<domain::MediaLibrary> Data;
};

// A runner's new status with a copy of its record taken at publication.
struct MediaLibraryStatusChangePayload {
  uint64_t LibraryID = 0;
  domain::MediaLibraryStatus Status;
  std::optional<domain::MediaLibrary> Library;
};

using MediaLibraryScanControlType = std::string;
inline constexpr std::string_view kScanControlStop = "stop";
inline constexpr std::string_view kScanControlPause = "pause";
inline constexpr std::string_view kScanControlStart = "start";
inline constexpr std::string_view kScanControlResume = "resume";
// A file scan that first clears the runner's scan memory.
inline constexpr std::string_view kScanControlTrigger = "trigger";

// A request to the runners of one user; LibraryID 0 addresses all of them.
struct MediaLibraryScanControlPayload {
  uint64_t LibraryID = 0;
  MediaLibraryScanControlType Type;
};

// Every listener of a topic receives the same immutable payload object.
using MediaLibraryChangePayloadPtr = std::shared_ptr<const MediaLibraryChangePayload>;
using MediaLibraryStatusChangePayloadPtr = std::shared_ptr<const MediaLibraryStatusChangePayload>;
using MediaLibraryScanControlPayloadPtr = std::shared_ptr<const MediaLibraryScanControlPayload>;

void to_json(util::Json& j, const MediaLibraryChangePayload& payload);
// "library" is left out when absent.
void to_json(util::Json& j, const MediaLibraryStatusChangePayload& payload);
void to_json(util::Json& j, const MediaLibraryScanControlPayload& payload);

}  // namespace medialib::event
