#pragma once

#include <memory>
#include <vector>

#include "mcpserver/business/inputs.h"
#include "mcpserver/business/outputs.h"
#include "mcpserver/business/request_context.h"
#include "medialib/domain/media_library.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/error.h"

namespace mcpserver::business {

// The library tools: each call resolves the caller's "medialib" service and
// reads through its query service.
class LibraryTools {
 public:
  explicit LibraryTools(std::shared_ptr<runtime::servicemanager::ServiceManager> sm) : sm_(std::move(sm)) {}

  // Ascending id, each with its runner state and video count.
  util::Result<std::vector<medialib::domain::MediaLibrary>> ListLibraries(const RequestContext& rc,
                                                                          const EmptyInput& in) const;
  util::Result<LibraryItemsOutput> GetLibraryItems(const RequestContext& rc, const LibraryItemsInput& in) const;

 private:
  std::shared_ptr<runtime::servicemanager::ServiceManager> sm_;
};

}  // namespace mcpserver::business
