/*
 * Looks the request's uid up in a list the handler owns. An empty uid is refused before the
 * search, so an empty entry in the list admits nobody.
 */
#include "http/middleware/operator.h"

#include <algorithm>

#include "http/response.h"

namespace http::middleware {

HandlerFunc OperatorOnly(std::vector<std::string> operators) {
  return [operators = std::move(operators)](Context& c) {
    std::string uid = GetUserID(c);
    if (!uid.empty() && std::find(operators.begin(), operators.end(), uid) != operators.end()) return;
    c.AttachError(util::Error("user " + uid + " is not an operator"));
    Error(c, 403, "forbidden: operator access required");
    c.Abort();
  };
}

}  // namespace http::middleware
