#pragma once

#include "mcpserver/business/inputs.h"
#include "media/api/requests.h"
#include "media/domain/media_list_query.h"
#include "util/error.h"

namespace mcpserver::business {

// The normalised catalogue query of a list input, with the rules across its
// fields; values outside the listed ones reach the querier unchanged.
util::Result<media::domain::MediaListQuery> ValidateListMediaQuery(const ListMediaInput& in);

// Offset at least 0 (and at most the largest int, past every catalogue); a
// limit of 0 or less is 50, above 200 it is 200.
media::api::PaginationMeta NormalizePagination(int64_t offset, int64_t limit);

}  // namespace mcpserver::business
