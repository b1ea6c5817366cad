#pragma once

#include "http/context.h"
#include "media/matchtask/queue.h"

namespace media::api {

// GET /media/match-tasks/stream: the user's match-task status events as
// server-sent events named "status", starting with the replay of the
// active tasks, until the client goes or the subscription is closed (the
// queue stopped, or the client fell behind and is to reconnect). The
// subscription is ended when the stream is over.
void GetMatchTaskStream(http::Context& c, matchtask::MatchTaskSubscription subscription);

}  // namespace media::api
