#pragma once

#include <functional>
#include <memory>
#include <string>

#include "logging/logger.h"
#include "medialib/app/command_service.h"
#include "medialib/app/query_service.h"
#include "medialib/event/payloads.h"
#include "util/error.h"

namespace medialib::api {

// The library handlers' view of one user's library service.
// Implemented by UserMediaLibraryManager.
class Manager {
 public:
  virtual ~Manager() = default;
  virtual const logging::Entry& Logger() const = 0;
  virtual std::shared_ptr<app::CommandService> OperatorService() const = 0;
  virtual std::shared_ptr<app::QueryService> QuerierService() const = 0;
  // For an Idle status: the library's current record, its video count
  // recounted when stale. Other statuses stay as they are.
  virtual void RefreshStatusPayload(event::MediaLibraryStatusChangePayload& payload) const = 0;
};

// The user's manager, made on the user's first request.
using ManagerResolver = std::function<util::Result<std::shared_ptr<Manager>>(const std::string& user_id)>;

}  // namespace medialib::api
