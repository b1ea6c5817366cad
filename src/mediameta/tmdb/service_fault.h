#pragma once

#include <string>

#include "util/error.h"

namespace mediameta::tmdb {

// TMDB answered 401 or 403: the key is mistyped, revoked or not allowed.
inline constexpr util::ErrorId kErrKeyRejected{"TMDB rejected the API key"};
// The answer is no answer of TMDB's API: a page that is not JSON, a 404 for
// a request that names no one entry (a search, or a base address without
// its version), a search answer without results.
inline constexpr util::ErrorId kErrNotTheAPI{"TMDB answered with something that is not its API: check TMDB_BASE_URL"};

// Whether a failed TMDB request is a fault of TMDB or of the way to it
// rather than of the file it was made for: no connection, a timeout, an
// answer cut short, 429 or a 5xx, an answer over the size bound, the two
// refusals above. A file is never blamed for these, and no later title or
// candidate is tried after one.
bool IsServiceFault(const util::Error& error);

// The short cause of such a fault for users, naming no address or key.
std::string ServiceFaultText(const util::Error& error);

}  // namespace mediameta::tmdb
