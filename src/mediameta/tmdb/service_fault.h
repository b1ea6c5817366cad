#pragma once

#include <string>

#include "util/error.h"

namespace mediameta::tmdb {

// TMDB answered 401, or 403 to the request that checks TMDB as a whole:
// the key is mistyped, revoked or not allowed.
inline constexpr util::ErrorId kErrKeyRejected{"TMDB rejected the API key"};
// The answer to the check of TMDB as a whole is no answer of TMDB's API: a
// page that is not JSON, a 404, an answer without the check's fields.
inline constexpr util::ErrorId kErrNotTheAPI{"TMDB answered with something that is not its API: check TMDB_BASE_URL"};
// One answer could not be used while TMDB as a whole answers as it should:
// a page that is not JSON, a 403, a 404 that is not TMDB's own answer about
// the entry that the path names, a search answer without results. The file
// it was asked for fails, and is tried again later.
inline constexpr util::ErrorId kErrUnusableAnswer{"TMDB's answer to this request could not be used"};

// Whether a failed TMDB request is a fault of TMDB or of the way to it
// rather than of the file it was made for: no connection, a timeout, an
// answer cut short, 429 or a 5xx, an answer over the size bound, the first
// two refusals above, a refusal of every request of a kind (kErrRefusedAlike). A file is never blamed for these, and no
// later title or candidate is tried after one.
bool IsServiceFault(const util::Error& error);

// Whether a failed TMDB request is the fault of its one answer
// (kErrUnusableAnswer): the file is not to blame for good.
bool IsAnswerFault(const util::Error& error);

// The short cause of such a fault for users, naming no address or key.
std::string ServiceFaultText(const util::Error& error);

}  // namespace mediameta::tmdb
