#pragma once

#include "util/error.h"
#include "util/json.h"

namespace mcpserver {

// Checks a value against a schema of the form SchemaOf derives: "type" (one
// name or a list), "minimum", "properties", "required",
// "additionalProperties": false and "items". The first failure names the
// place in the value ("bindings[0].mediaId") and what was wrong.
util::Status ValidateAgainstSchema(const util::Json& schema, const util::Json& value);

}  // namespace mcpserver
