#include "media/domain/media_list_query.h"

#include "util/text.h"

namespace media::domain {

MediaListQuery MediaListQuery::Normalize() const {
  MediaListQuery q = *this;
  if (q.Source.empty()) q.Source = kMediaListSourceAll;
  if (q.Category.empty()) q.Category = kMediaCategoryAll;
  q.Genre = util::TrimSpace(q.Genre);
  q.Language = util::TrimSpace(q.Language);
  q.Region = util::TrimSpace(q.Region);
  q.Resolution = util::TrimSpace(q.Resolution);
  return q;
}

}  // namespace media::domain
