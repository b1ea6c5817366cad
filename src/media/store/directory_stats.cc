/*
 * Writes directory stats as JSON, leaving lastUpdate out when no time is set.
 */
#include "media/store/directory_stats.h"

namespace media::store {

void to_json(util::Json& j, const DirectoryStats& s) {
  j = util::Json::object();
  j["fileCount"] = s.FileCount;
  if (s.LastUpdate) j["lastUpdate"] = util::FormatRFC3339(*s.LastUpdate);
}

}  // namespace media::store
