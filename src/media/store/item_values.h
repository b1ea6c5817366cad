#pragma once

#include <string>
#include <vector>

#include "db/params.h"
#include "media/domain/media_item.h"

namespace media::store {

// The columns of media_items that the writes of whole items set, in table
// order after id, with the value of each from a record.
struct ItemColumnValue {
  const char* column;
  const char* cast;  // the parameter's SQL type
  db::Param value;
};

// created_at and updated_at are NULL for a zero time.
std::vector<ItemColumnValue> ItemColumnValues(const domain::MediaItem& item);

}  // namespace media::store
