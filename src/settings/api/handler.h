/*
 * Connects the settings endpoints to one service for reads and one for changes; the handler holds
 * no data of a single request, so its routes can share one instance.
 */
#pragma once

#include <memory>

#include "http/context.h"
#include "settings/command/service.h"
#include "settings/query/service.h"
#include "util/json.h"

namespace settings::api {

// {"tmdbLanguage": ..., "availableTmdbLanguages": [...]}
util::Json NewUserSettingsResponse(const domain::UserSettings& settings);

// The /settings handlers.
class Handler {
 public:
  // Both services are used without a null check, so neither pointer may be null.
  Handler(std::shared_ptr<query::Service> query, std::shared_ptr<command::Service> command)
      : query_(std::move(query)), command_(std::move(command)) {}

  void GetSettings(http::Context& c);
  void UpdateSettings(http::Context& c);

 private:
  std::shared_ptr<query::Service> query_;
  std::shared_ptr<command::Service> command_;
};

}  // namespace settings::api
