#pragma once

#include <string>

#include "media/domain/media_item.h"
#include "media/query/results.h"

namespace media::query {

// The title, or the original title when the title is blank; neither trimmed.
const std::string& MediaItemDisplayTitle(const domain::MediaItem& item);

// Display titles in natural order; byte-equal titles by id ascending.
bool NaturalTitleLess(const domain::MediaItem& a, const domain::MediaItem& b);

// Stable, by NaturalTitleLess.
void SortMediaItemsByNaturalTitle(ItemsWithState& items);

}  // namespace media::query
