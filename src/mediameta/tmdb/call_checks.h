#pragma once

#include <expected>

#include "mediameta/tmdb/fetch_option.h"
#include "util/error.h"

namespace mediameta::tmdb {

// The call's context error, when its context has ended.
inline util::Status ContextLive(const fetchRequest& req) {
  if (auto err = req.Err()) return util::Fail(*err);
  return util::Ok();
}

// Hands an error on unchanged.
inline std::unexpected<util::Error> Pass(util::Error error) { return std::unexpected(std::move(error)); }

}  // namespace mediameta::tmdb
