#pragma once

#include "mcpserver/business/inputs.h"
#include "media/api/requests.h"
#include "media/domain/media_list_query.h"
#include "util/error.h"

namespace mcpserver::business {

// The normalised catalogue query of a list input, with the rules across its
// fields; values outside the listed ones reach the querier unchanged.
util::Result<media::domain::NormalizedMediaListQuery> ValidateListMediaQuery(const ListMediaInput& in);

// The list routes' page defaults, and a limit above the largest page is
// the largest page.
inline media::api::PaginationMeta NormalizePagination(int64_t offset, int64_t limit) {
  return media::api::normalizePagination(offset, limit);
}

}  // namespace mcpserver::business
