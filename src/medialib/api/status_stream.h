#pragma once

#include <memory>

#include "http/context.h"
#include "medialib/api/manager.h"

namespace medialib::api {

// GET /medialib/status/stream: one "status" event per library (its filled
// record, ascending id), then the user's live status changes in the order
// they were published, until the client goes. Live changes wait in one
// FIFO of 10 per stream (further ones are dropped until it drains); the
// stream's own writer refreshes each change and writes it, so changes of
// one library never overtake each other. The CORS middleware's origin and
// credentials headers stay as they are; no wildcard origin is written.
void GetLibraryStatusStream(http::Context& c, std::shared_ptr<Manager> manager, const std::string& user_id);

}  // namespace medialib::api
