#pragma once

#include <string>
#include <vector>

#include "http/context.h"

namespace http::middleware {

// Admits only the listed users (the request key "uid" set by UserAuth) to
// routes that change the whole process; everyone else gets 403.
HandlerFunc OperatorOnly(std::vector<std::string> operators);

}  // namespace http::middleware
