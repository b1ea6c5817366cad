/*
 * Writes folder statistics as JSON, leaving out "lastUpdate" when there is no update time.
 */
#include "medialib/domain/directory_stats.h"

namespace medialib::domain {

void to_json(util::Json& j, const DirectoryStats& stats) {
  j = util::Json{{"fileCount", stats.FileCount}};
  if (stats.LastUpdate) j["lastUpdate"] = util::FormatRFC3339(*stats.LastUpdate);
}

}  // namespace medialib::domain
