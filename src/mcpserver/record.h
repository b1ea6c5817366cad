#pragma once

#include "util/json_record.h"

namespace mcpserver {

// The tools' schemas, arguments and results come from the records'
// descriptions.
using util::Decode;
using util::DescribedRecord;
using util::Encode;
using util::Record;
using util::SaturatedInt;
using util::SchemaOf;
using util::TypeTag;

}  // namespace mcpserver
