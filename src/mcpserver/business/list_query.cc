#include "mcpserver/business/list_query.h"

namespace mcpserver::business {

util::Result<media::domain::NormalizedMediaListQuery> ValidateListMediaQuery(const ListMediaInput& in) {
  media::domain::NormalizedMediaListQuery q =
      media::domain::MediaListQuery{in.Source, in.LibraryID, in.Filter,     in.Category,    in.Genre,       in.Language,
                                    in.Region, in.Year,      in.Resolution, in.MatchStatus, in.WatchStatus, in.Sort};
  if (auto valid = media::domain::ValidateMediaListQuery(q); !valid) return util::Fail(valid.error());
  return q;
}

}  // namespace mcpserver::business
