#pragma once

#include "mcpserver/business/inputs.h"
#include "media/domain/media_list_query.h"
#include "util/error.h"

namespace mcpserver::business {

// The normalised catalogue query of a list input, with the rules across its
// fields; values outside the listed ones reach the querier unchanged.
util::Result<media::domain::NormalizedMediaListQuery> ValidateListMediaQuery(const ListMediaInput& in);

}  // namespace mcpserver::business
