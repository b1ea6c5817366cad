/*
 * Builds a catalogue query from the fields of a list input and has the media domain check it,
 * returning the query or the error of the check. The page values take no part.
 */
#include "mcpserver/business/list_query.h"

namespace mcpserver::business {

util::Result<media::domain::NormalizedMediaListQuery> ValidateListMediaQuery(const ListMediaInput& in) {
  // Designated initialisers must follow the order in which MediaListQuery declares its members, so
  // a new entry goes at the matching place and not simply at the end. A member left out of the
  // list would silently keep its default.
  media::domain::NormalizedMediaListQuery q = media::domain::MediaListQuery{.Source = in.Source,
                                                                            .LibraryID = in.LibraryID,
                                                                            .Filter = in.Filter,
                                                                            .Category = in.Category,
                                                                            .Genre = in.Genre,
                                                                            .Language = in.Language,
                                                                            .Region = in.Region,
                                                                            .Year = in.Year,
                                                                            .Resolution = in.Resolution,
                                                                            .MatchStatus = in.MatchStatus,
                                                                            .WatchStatus = in.WatchStatus,
                                                                            .Sort = in.Sort};
  if (auto valid = media::domain::ValidateMediaListQuery(q); !valid) return util::Fail(valid.error());
  return q;
}

}  // namespace mcpserver::business
