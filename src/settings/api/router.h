#pragma once

#include <memory>

#include "db/pool.h"
#include "http/router_group.h"
#include "settings/command/library_refresh.h"

namespace settings::api {

// GET and PATCH on the group's own path (/settings): the user's TMDB
// language and the languages to choose from.
void SetupRouter(const http::RouterGroup& group, std::shared_ptr<db::Pool> db,
                 std::shared_ptr<command::LibraryLanguageRefreshTrigger> trigger);

}  // namespace settings::api
