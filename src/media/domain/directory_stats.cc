/*
 * Writes folder statistics as JSON, leaving out "lastUpdate" when there is no time.
 */
#include "media/domain/directory_stats.h"

namespace media::domain {

void to_json(util::Json& j, const DirectoryStats& s) {
  j = util::Json::object();
  j["fileCount"] = s.FileCount;
  if (s.LastUpdate) j["lastUpdate"] = util::FormatRFC3339(*s.LastUpdate);
}

}  // namespace media::domain
