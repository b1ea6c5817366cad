#pragma once

#include "http/router_group.h"
#include "media/api/manager.h"

namespace media::api {

// Registers the catalogue routes on the group (/media), static segments
// before ":id", every handler reaching the caller's services through
// `resolve`; one poster cache serves the whole process.
void SetupRouter(const http::RouterGroup& group, ManagerResolver resolve);

}  // namespace media::api
