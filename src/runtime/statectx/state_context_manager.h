#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "util/context.h"

namespace runtime::statectx {

// Named cancellable contexts under one resettable root, at most one live
// context per name. Thread-safe; contexts handed out may be used anywhere.
class StateContextManager {
 public:
  StateContextManager();
  ~StateContextManager();
  StateContextManager(const StateContextManager&) = delete;
  StateContextManager& operator=(const StateContextManager&) = delete;

  // Cancels the context stored under the key, if any, and stores a new one.
  util::Context CreateOrReplaceStateContext(const std::string& key);
  std::optional<util::Context> GetStateContext(const std::string& key) const;
  void CancelState(const std::string& key);
  // Cancels every named context; the root stays live.
  void CancelAll();
  // Cancels the root, and with it every context made so far, and starts
  // afresh with a new root and no names.
  void Shutdown();
  bool IsStateActive(const std::string& key) const;
  std::vector<std::string> GetAllStates() const;

 private:
  mutable std::shared_mutex mu_;
  util::CancellableContext main_;
  std::map<std::string, util::CancellableContext> states_;
};

}  // namespace runtime::statectx
